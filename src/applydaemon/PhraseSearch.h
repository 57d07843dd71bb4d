// Looking for any of a set of lower-case phrases in a text already made lower case: how the
// bounce reading recognises the wording of mail servers and mail programs.
#pragma once

#include <cstring>
#include <span>
#include <string_view>

namespace ApplyDaemon {

using Phrases = std::span<const std::string_view>;

// The first position of the phrase in the text at or after `from`; npos when it is not there.
// The C library's substring search: a notice is searched for hundreds of phrases, and a search
// that stops at every occurrence of a phrase's first letter costs a multiple of it.
inline std::size_t FindPhrase(std::string_view text, std::string_view phrase, std::size_t from = 0)
{
    if (from > text.size())
        return std::string_view::npos;
    if (phrase.empty())
        return from;
    const void* found =
        memmem(text.data() + from, text.size() - from, phrase.data(), phrase.size());
    return found == nullptr
               ? std::string_view::npos
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

inline bool ContainsAnyPhrase(std::string_view lowerText, Phrases phrases)
{
    for (std::string_view phrase : phrases) {
        if (FindPhrase(lowerText, phrase) != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace ApplyDaemon
