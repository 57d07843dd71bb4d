// Cutting a text into tokens at delimiter characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Utility {

// The text cut at every character that occurs in `delimiters` (UTF-8 characters, so a
// delimiter may be any letter); runs of delimiters and delimiters at the ends give no empty
// tokens. Tokens are not trimmed.
std::vector<std::string> TokenizeString(std::string_view text, std::string_view delimiters);

} // namespace Utility
