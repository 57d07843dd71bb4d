// The one identity of a mailbox, under which stored addresses are compared: the member store
// finds a member, and the blocked list an address, by it, however the domain was written.
#pragma once

#include <string>
#include <string_view>

// The part before the last "@" with its ASCII letters in lower case, then "@" and the domain's
// ASCII form (ToAsciiDomain: NFC, lower case, IDNA 2008) in lower case: "Anna@BÜCHER.example",
// its NFD spelling and "anna@xn--bcher-kva.example" are one mailbox. A domain without an ASCII
// form (a look-alike, text that is not UTF-8, no "@") leaves the text as written with its ASCII
// letters in lower case, so such an address is still found by its own spelling.
std::string AddressIdentity(std::string_view address);
