/*
 * Copies the stretches between matches and their replacements into a second string that then takes
 * the original's place.
 */
#include "utility/text/ReplaceText.h"

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // An empty `from` would be found without moving `done` on, so the loop would never end.
    if (from.empty() || text.find(from) == std::string::npos)
        return;
    std::string result;
    result.reserve(text.size());
    std::size_t done = 0;
    for (std::size_t found = text.find(from); found != std::string::npos;
         found = text.find(from, done)) {
        result.append(text, done, found - done);
        result += to;
        done = found + from.size();
    }
    result.append(text, done);
    text = std::move(result);
}
