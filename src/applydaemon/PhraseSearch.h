// Looking for any of a set of lower-case phrases in a text already made lower case: how the
// bounce reading recognises the wording of mail servers and mail programs.
#pragma once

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

} // namespace ApplyDaemon
