// Whether an import file's cell may become a subscriber's address: the program's own address
// check (EmailAddress::IsValid), and nothing that a header line or a log could be fooled by.
#pragma once

#include <string>

namespace Import {

// Why the cell is no address, in words; empty when it is one. Refused: an empty cell, line ends,
// NUL and other control characters, U+FFFD (text that could not be read), anything but a bare
// address (a name with it, several addresses, merge fields), and what fails the address check.
std::string CheckImportAddress(const std::string& cell);

// The cell as a one-line text for a list of refused rows: control characters as \xNN, cut
// after 80 bytes.
std::string PrintableCell(const std::string& cell);

} // namespace Import
