// Looking for any of a set of lower-case phrases in a text already made lower case: how the
// bounce reading recognises the wording of mail servers and mail programs.
#pragma once

#include <algorithm>
#include <cctype>
#include <span>
#include <string_view>

namespace ApplyDaemon {

using Phrases = std::span<const std::string_view>;

inline bool ContainsAnyPhrase(std::string_view lowerText, Phrases phrases)
{
    for (std::string_view phrase : phrases) {
        if (lowerText.find(phrase) != std::string_view::npos)
            return true;
    }
    return false;
}

// A letter of a word: ASCII letters and every byte of a character beyond ASCII.
inline bool IsWordLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
}

// A phrase stands in the text as whole words: no letter touches it on either side.
inline bool ContainsWholePhrase(std::string_view lowerText, Phrases phrases)
{
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
        for (std::size_t at = lowerText.find(phrase); at != std::string_view::npos;
             at = lowerText.find(phrase, at + 1)) {
            const std::size_t end = at + phrase.size();
            const bool startsWord = at == 0 || !IsWordLetter(lowerText[at - 1]);
            if (startsWord && (end == lowerText.size() || !IsWordLetter(lowerText[end])))
                return true;
        }
        return false;
    });
}

} // namespace ApplyDaemon
