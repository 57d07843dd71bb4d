// The one check of an e-mail address that enters the program: imported from a file, typed into
// a member's page or the blocked list, taken from a message that asks to subscribe, given as an
// account's or a message's address. It takes one bare address as RFC 5321 bounds it: at most
// 254 characters, one "@" with 1 to 64 characters before it (letters, digits, non-ASCII
// characters, the signs !#$%&'*+-/=?^_`{|}~ and single dots inside), and a domain of at least two
// labels of 1 to 63 letters, digits, non-ASCII characters or inner hyphens. Quoted local parts
// and address literals, lawful but unused by subscribers, are refused: the program's header
// writing does not carry them through.
#pragma once

#include <string>
#include <string_view>

// Why the text is no address, in words without a final period ("No e-mail address", "The part
// before the \"@\" is longer than 64 characters"...); empty when it is one. Line ends, control
// characters, text that is not UTF-8 or holds U+FFFD, merge fields, a name with the address and
// several addresses are named as such.
std::string CheckEmailAddress(std::string_view address);

inline bool IsValidEmailAddress(std::string_view address)
{
    return CheckEmailAddress(address).empty();
}

// The refusal for a list of refused entries or an error box: the reason, then the text as one
// printable line (PrintableLine) cut after 80 bytes: `Not an e-mail address: "Ann <a@b.c>"`.
// Empty for a valid address.
std::string DescribeInvalidEmailAddress(std::string_view address);
