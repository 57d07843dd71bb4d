/*
 * Holds one pair of delimiters for the process and tests texts against it. A single mutex guards
 * both strings, so a reader cannot meet a new opener together with an old closer.
 */
#include "utility/text/VariablePlaceholder.h"

#include <mutex>

namespace {

std::mutex delimitersMutex;
std::string openerText;
std::string closerText;

} // namespace

void SetVariablePlaceholderDelimiters(std::string opener, std::string closer)
{
    std::lock_guard lock(delimitersMutex);
    openerText = std::move(opener);
    closerText = std::move(closer);
}

std::pair<std::string, std::string> GetVariablePlaceholderDelimiters()
{
    std::lock_guard lock(delimitersMutex);
    return {openerText, closerText};
}

bool ContainsVariablePlaceholder(std::string_view text)
{
    std::lock_guard lock(delimitersMutex);
    // Needed because searching for an empty string succeeds at 0: an unset opener would seem to be
    // found in every text.
    if (openerText.empty() || closerText.empty())
        return false;
    auto opener = text.find(openerText);
    if (opener == std::string_view::npos)
        return false;
    auto closer = text.find(closerText);
    return closer != std::string_view::npos && closer > opener;
}
