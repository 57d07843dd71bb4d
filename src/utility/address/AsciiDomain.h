// Addresses in the form that DNS and an SMTP envelope or header carry without SMTPUTF8: a domain
// written in another script goes out as its ASCII form (IDNA 2008, RFC 5890/5891, through
// libidn2), while the address is stored as the person wrote it. The part before the "@" has no
// such form: outside ASCII it cannot be sent at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The domain's ASCII form. A domain of ASCII letters, digits, hyphens and dots without an "xn--"
// label is returned as it stands. Any other is put in NFC, lower-cased and converted label by
// label by IDNA 2008 alone, without the TR46 mappings, so that a look-alike such as a fullwidth
// letter is refused rather than quietly mapped; so is a character outside ASCII whose lower case
// is ASCII (U+212A KELVIN SIGN, U+0130), named with its code point. "xn--" labels are checked to
// decode. Nothing, with the reason in `refusal`, when the domain is refused.
std::optional<std::string> ToAsciiDomain(std::string_view domain, std::string* refusal = nullptr);

// Why the part before the "@" cannot be sent, naming its first character outside ASCII:
// `The part before the "@" holds "ö" (U+00F6)...`; empty when it is ASCII. The part must be
// valid UTF-8.
std::string NonAsciiLocalPartRefusal(std::string_view localPart);

// The address with its domain (after the last "@") in ASCII form; an ASCII address as it stands.
// Nothing, with the reason in `refusal`, when it cannot be sent: text that is not UTF-8, a
// character outside ASCII before the "@", a domain that IDNA 2008 refuses.
std::optional<std::string> ToAsciiAddress(std::string_view address, std::string* refusal = nullptr);
