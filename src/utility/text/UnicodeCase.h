// Letter tests and simple case mapping of single Unicode characters, independent of the
// process's locale (the C.UTF-8 tables; ASCII rules only where that locale is missing).
#pragma once

#include <string_view>

bool IsLetterOrDigitChar(char32_t character);
char32_t UpperCaseChar(char32_t character);
char32_t LowerCaseChar(char32_t character);

// Whether two UTF-8 texts are equal letter for letter when case is ignored, for any alphabet
// ("Ärger" equals "ÄRGER"). Simple one-to-one case mapping: "ß" does not equal "SS".
bool EqualsNoCase(std::string_view first, std::string_view second);
