// Position-based readers with which the parsers walk through a text (addresses, header
// parameters, protocol replies). Positions are zero-based byte offsets; the end of a text is its
// length. Each reader reports where it stopped through an output position, so calls chain.
//
// Common rule: a reader returns false and writes nothing when the position is negative or not
// below the end of the text, or when its required output position is null. Token and value
// outputs may be null.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// TAB, LF and blank; a CR is not blank.
bool IsBlankChar(char c);
bool IsDigitChar(char c);

// The first position at or after `position` that is not blank, or the end. True even when the
// end is reached: compare the output with the end.
bool SkipBlanks(std::string_view text, std::ptrdiff_t position, std::ptrdiff_t* next);

// False when the character at `position` is no digit; else `end` is the position after the run.
bool SkipDigits(std::string_view text, std::ptrdiff_t position, std::ptrdiff_t* end);

// SkipDigits, and the decimal value of the digits (INT_MAX when the run is too long for an int).
bool ReadInteger(std::string_view text, std::ptrdiff_t position, std::ptrdiff_t* end, int* value);

// The character at `position` is one of `opening` and one of `closing` follows: the token is the
// text between (no nesting: the first closing character ends it), `end` the position after it.
bool ReadDelimitedToken(std::string_view text, std::ptrdiff_t position, std::string_view opening,
                        std::string_view closing, std::ptrdiff_t* end, std::string* token);

// A text between double quotes or apostrophes starts at `position`; a backslash makes the
// character after it ordinary. The token is the raw text between the quotes, backslashes kept.
// When the quote is never closed, the result is false and `end` is the first LF at or after
// `position` (or the end of the text).
bool ReadQuotedString(std::string_view text, std::ptrdiff_t position, std::ptrdiff_t* end,
                      std::string* token);
