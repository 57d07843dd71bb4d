// The number forms of table columns: a text read as its leading decimal number.
#pragma once

#include <string_view>

namespace DataLayer {

// Blanks skipped, an optional sign, then the decimal digits; 0 when there are none. Values
// beyond the int range are clamped to it, as the C library's atoi does on Windows.
int LeadingInt(std::string_view text);

} // namespace DataLayer
