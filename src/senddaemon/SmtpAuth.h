// SMTP AUTH (RFC 4954) with the mechanisms the server offers: LOGIN first, CRAM-MD5 when LOGIN is
// not offered or failed, PLAIN only when neither is offered. Credentials go over the wire but
// never into the trace, which shows "****" in their place.
#pragma once

#include "senddaemon/SmtpConversation.h"

#include <string>

namespace SendDaemon {

// A client code: 0 when logged in; AuthUnsupported when no usable mechanism is offered or the
// server refuses them; PasswordInvalid when it rejects the credentials; OperationFailed for a
// temporary refusal (4xx); NoResponse when the server stops answering.
int SmtpAuthenticate(SmtpConversation& conversation, const SmtpExtensions& extensions,
                     const std::string& login, const std::string& password);

} // namespace SendDaemon
