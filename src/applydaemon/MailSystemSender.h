// Whether a message comes from a mail system rather than a person: the null return path that
// delivery reports travel with (RFC 5321 §4.5.5), or a mailbox that mail servers send from
// (MAILER-DAEMON, postmaster and their kin).
#pragma once

#include "mime/MimeHeader.h"

#include <string_view>

namespace ApplyDaemon {

// The local part of the address names a mail system: mailer-daemon, postmaster, mailer, mdaemon
// and the spellings servers use for them, or the generated mailbox Exchange signs reports with.
bool IsMailSystemMailbox(std::string_view address);

// The header's Return-Path is "<>": the message was sent with no address to return it to.
bool HasNullReturnPath(const CMimeHeader& header);

} // namespace ApplyDaemon
