// Case-insensitive ordering of the text keys of older data. Keys are compared character by
// character after simple lower-casing, the same for texts written here and texts the Windows
// program wrote (the table files give both as UTF-8), so an index written there is checked, not
// trusted.
#pragma once

#include <string_view>

namespace Upgrade {

// Negative, zero or positive like strcmp.
int CompareNoCase(std::string_view first, std::string_view second);

// The comparers of the index files: all compare column 1 ignoring case.
struct CCompareEmail {
    static int Compare(std::string_view a, std::string_view b) { return CompareNoCase(a, b); }
};
using CCompareUidl = CCompareEmail;
using CompareActionEmail = CCompareEmail;

} // namespace Upgrade
