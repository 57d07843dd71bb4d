// The mail servers a journey's program talks to: real Dovecot with one mailbox, and an SMTP
// server whose certificate comes from Dovecot's throw-away CA, which the program trusts through
// its environment.
#pragma once

#include "support/DovecotServer.h"
#include "support/SmtpTestServer.h"

#include <string>

namespace journeys {

struct TrustedMailServers {
    // "" when both servers can run here, else why not: the journey skips with the text.
    static std::string MissingReason();

    TrustedMailServers(const std::string& user, const std::string& password);

    testsupport::DovecotServer dovecot;
    testsupport::SmtpTestServer smtp;
};

} // namespace journeys
