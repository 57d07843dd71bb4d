// The address a subscribe or reply command acts on usually comes from a received message: the
// sender's header or a parse field over the body, which a sender writes as they like. Before a
// member is added under it or a reply goes to it, it must be exactly one valid address: not a
// list of them (a reply would go to every one), not text with line breaks, not a merge-field
// placeholder (it would be expanded into whatever the variable holds).
#pragma once

#include "utility/address/EmailAddress.h"

#include <string_view>

namespace ApplyDaemon {

// One entry outside any group whose bare address passes the program's address check
// (AddressCheck.h), and no control character or placeholder opener "$(" anywhere in the text.
bool IsOneValidAddress(std::string_view text);

// The address the rule actions give a command: the text read as an address when it is one valid
// address; otherwise the whole text, unread, as the bare address, so that the command refuses it
// instead of acting on the first address of a list.
EmailAddress MakeCommandAddress(std::string_view text);

} // namespace ApplyDaemon
