// The mailbox of a sender field ("From", "Sender", "Reply-To"). Some mail programs write a display
// name with an unquoted comma ("Smith, John <john@example.com>"), which the address grammar reads
// as two entries, the first a bogus address "Smith". A sender field names one mailbox, so such a
// reading is taken back together: the one address, named by the rest.
#pragma once

#include "utility/address/EmailAddress.h"
#include "utility/address/EmailAddressList.h"

#include <string_view>

// When the list holds several entries (all of the text), no group, exactly one entry whose address has an "@" and
// no other entry with an "@" anywhere: that entry alone, its display name made of every entry's
// text in order (the others' name and address, its own name) joined by ", ". Otherwise a copy of
// the list.
EmailAddressList JoinSenderNameParts(const EmailAddressList& entries);

// The mailbox JoinSenderNameParts makes of the text when it joins entries; otherwise the text
// read as one address (EmailAddress).
EmailAddress ReadSenderMailbox(std::string_view text);
