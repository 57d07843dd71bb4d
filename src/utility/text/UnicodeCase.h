// Letter tests and simple case mapping of single Unicode characters, independent of the
// process's locale (the C.UTF-8 tables; ASCII rules only where that locale is missing).
#pragma once

bool IsLetterOrDigitChar(char32_t character);
char32_t UpperCaseChar(char32_t character);
char32_t LowerCaseChar(char32_t character);
