/*
 * Walks UTF-8 text once and writes each character to a new string raised, lowered or as read. Two
 * pieces of state decide which: the character just before, and whether a capitalised word is still
 * running.
 */
#include "utility/text/CapitalizeWords.h"

#include "utility/text/UnicodeCase.h"
#include "utility/text/Utf8.h"

namespace {

bool StartsWord(char32_t previous)
{
    return previous == ' ' || previous == '\t' || previous == '\n';
}

} // namespace

std::string CapitalizeWords(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    bool insideWord = false;
    char32_t previous = 0;
    for (std::size_t position = 0; position < text.size();) {
        std::size_t start = position;
        char32_t character;
        if (!TryReadUtf8Char(text, position, character)) {
            result.append(text.substr(start, position - start));
            insideWord = false;
            // This is none of the characters that start a word, so a letter right after bad bytes
            // is left as typed.
            previous = kReplacementChar;
            continue;
        }
        char32_t written = character;
        if (!IsLetterOrDigitChar(character)) {
            // In "o'NEIL" the apostrophe ends the word without starting another, so the result is
            // "O'NEIL".
            insideWord = false;
        } else if (start == 0 || StartsWord(previous)) {
            written = UpperCaseChar(character);
            insideWord = true;
        } else if (insideWord) {
            written = LowerCaseChar(character);
        }
        AppendUtf8(result, written);
        previous = character;
    }
    return result;
}
