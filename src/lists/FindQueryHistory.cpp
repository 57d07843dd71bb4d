/*
 * Converts the query history between its stored string and a list, and puts a new query at its
 * front. ParseQueryHistory reads back what FormatQueryHistory writes, apart from the empty
 * entries, which both drop.
 */
#include "lists/FindQueryHistory.h"

#include <algorithm>

std::vector<std::string> ParseQueryHistory(const std::string& stored)
{
    std::vector<std::string> history;
    std::string entry;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != ';') {
            // Pairs are matched from the left: "a;;b;c;" gives "a;b" and "c", and "b;;;" gives
            // "b;".
            entry += stored[i];
        } else if (i + 1 < stored.size() && stored[i + 1] == ';') {
            entry += ';';
            ++i;
        } else {
            if (!entry.empty())
                history.push_back(entry);
            entry.clear();
        }
    }
    // A last entry without its closing ";" is kept too.
    if (!entry.empty())
        history.push_back(entry);
    return history;
}

std::string FormatQueryHistory(const std::vector<std::string>& history)
{
    std::string stored;
    for (const std::string& entry : history) {
        if (entry.empty())
            continue;
        for (char character : entry) {
            stored += character;
            if (character == ';')
                stored += ';';
        }
        stored += ';';
    }
    return stored;
}

std::vector<std::string> AddToQueryHistory(std::vector<std::string> history,
                                           const std::string& query)
{
    auto found = std::find(history.begin(), history.end(), query);
    if (found != history.end())
        history.erase(found);
    // The query is now at the front once. With ten other entries before, the list has eleven and
    // the resize drops the oldest.
    history.insert(history.begin(), query);
    if (history.size() > kFindHistoryLength)
        history.resize(kFindHistoryLength);
    return history;
}
