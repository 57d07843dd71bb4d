/*
 * Classifies and maps single code points through one shared C.UTF-8 locale handle, and compares
 * two UTF-8 texts by lowering them pair by pair. ASCII characters are handled by plain range
 * checks before the locale is asked for.
 */
#include "utility/text/UnicodeCase.h"

#include "utility/text/Utf8.h"

#include <cwctype>
#include <locale.h>

namespace {

// Created once, thread-safely, and kept for the life of the process; a null handle means the
// C.UTF-8 locale is missing and the ASCII rules apply.
locale_t UnicodeLocale()
{
    // Only the character-type category is loaded. The handle is passed to the `_l` functions, so
    // the locale of the process or thread is neither used nor changed.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

bool IsAsciiLetterOrDigit(char32_t character)
{
    return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'z') ||
           (character >= 'A' && character <= 'Z');
}

} // namespace

bool IsLetterOrDigitChar(char32_t character)
{
    if (character < 0x80 || !UnicodeLocale())
        return IsAsciiLetterOrDigit(character);
    return iswalnum_l(static_cast<wint_t>(character), UnicodeLocale()) != 0;
}

char32_t UpperCaseChar(char32_t character)
{
    if (character < 0x80 || !UnicodeLocale())
        return character >= 'a' && character <= 'z' ? character - ('a' - 'A') : character;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(character), UnicodeLocale()));
}

char32_t LowerCaseChar(char32_t character)
{
    if (character < 0x80 || !UnicodeLocale())
        return character >= 'A' && character <= 'Z' ? character + ('a' - 'A') : character;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(character), UnicodeLocale()));
}

bool EqualsNoCase(std::string_view first, std::string_view second)
{
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < first.size() && b < second.size()) {
        // Each side advances by its own character length, so the texts may differ in bytes and
        // still be equal. Invalid sequences read as U+FFFD and therefore equal one another.
        if (LowerCaseChar(ReadUtf8Char(first, a)) != LowerCaseChar(ReadUtf8Char(second, b)))
            return false;
    }
    // The loop stops when either text runs out; they are equal only if both ended together, so
    // "ab" does not equal "abc".
    return a == first.size() && b == second.size();
}
