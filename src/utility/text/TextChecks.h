// Checks of texts typed by the user before they are stored.
#pragma once

#include <string_view>

// Every character is a decimal digit; the empty text gives true.
bool IsAllDigits(std::string_view text);

// Compiles the pattern as a Boost regular expression in its default (Perl) syntax. Throws
// CZqkException "Invalid regular expression \"<pattern>\": <reason>" (code 0) when it does not
// compile.
void ValidateRegularExpression(std::string_view pattern);
