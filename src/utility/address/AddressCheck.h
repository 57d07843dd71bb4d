// The one check of an e-mail address that enters the program: imported from a file, typed into
// a member's page or the blocked list, taken from a message that asks to subscribe, given as an
// account's or a message's address. It takes one bare address that can be sent without SMTPUTF8,
// as RFC 5321 bounds it: at most 254 characters, one "@" with 1 to 64 characters before it (ASCII
// letters, digits, the signs !#$%&'*+-/=?^_`{|}~ and single dots inside), and a domain of at least
// two labels of 1 to 63 letters, digits or inner hyphens. A domain may be written in another
// script when IDNA 2008 takes it (AsciiDomain.h); lengths are then counted in its ASCII form, in
// which every character is one byte. Quoted local parts and address literals, lawful but unused
// by subscribers, are refused: the program's header writing does not carry them through.
#pragma once

#include <string>
#include <string_view>

// Why the text is no address, in words without a final period ("No e-mail address", "The part
// before the \"@\" is longer than 64 characters"...); empty when it is one. Line ends, control
// characters, text that is not UTF-8 or holds U+FFFD, merge fields, a name with the address and
// several addresses are named as such; so are characters no reader can see or that reorder the
// text (unusual spaces, line separators, direction and format characters) and look-alikes of
// "@", with their code point, a character outside ASCII before the "@", and a domain that IDNA
// 2008 refuses, with libidn2's reason.
std::string CheckEmailAddress(std::string_view address);

inline bool IsValidEmailAddress(std::string_view address)
{
    return CheckEmailAddress(address).empty();
}

// The refusal for a list of refused entries or an error box: the reason, then the text as one
// printable line (PrintableLine) cut after 80 bytes: `Not an e-mail address: "Ann <a@b.c>"`.
// Empty for a valid address.
std::string DescribeInvalidEmailAddress(std::string_view address);
