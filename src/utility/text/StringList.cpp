/*
 * Splits texts into trimmed items and joins them back through a pattern. The constructors pass
 * each token to Add or AddUnique, and Add does the trimming and drops blank texts. Replace writes
 * into the items directly and does neither. Lookups compare whole items exactly and answer a miss
 * with an empty string, which a kept blank item gives as well.
 */
#include "utility/text/StringList.h"

#include "utility/text/TokenizeString.h"
#include "utility/text/TrimText.h"

#include <algorithm>

namespace {

constexpr std::string_view itemPlaceholder = "%1%";

void AppendPattern(std::string& result, std::string_view pattern, std::string_view item)
{
    // The search goes on behind the placeholder in the pattern, not in the result, so an item that
    // itself contains "%1%" goes in as it stands.
    for (std::size_t position = 0;;) {
        std::size_t found = pattern.find(itemPlaceholder, position);
        if (found == std::string_view::npos) {
            result.append(pattern.substr(position));
            return;
        }
        result.append(pattern.substr(position, found - position));
        result.append(item);
        position = found + itemPlaceholder.size();
    }
}

} // namespace

StringList::StringList(std::string_view text, std::string_view separators, bool allowDuplicates)
{
    for (const std::string& token : Utility::TokenizeString(text, separators)) {
        if (allowDuplicates)
            Add(token);
        else
            AddUnique(token);
    }
}

// A null text or separator pointer counts as empty.
StringList::StringList(const char* text, const char* separators, bool allowDuplicates)
    : StringList(std::string_view(text ? text : ""), std::string_view(separators ? separators : ""),
                 allowDuplicates)
{
}

std::string StringList::First() const
{
    return items_.empty() ? std::string() : items_.front();
}

std::string StringList::Get(std::ptrdiff_t index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
        return {};
    return items_[static_cast<std::size_t>(index)];
}

std::string StringList::GetNext(std::string_view text) const
{
    auto found = std::find(items_.begin(), items_.end(), text);
    if (found == items_.end() || std::next(found) == items_.end())
        return {};
    return *std::next(found);
}

void StringList::Add(std::string_view text, bool keepEmpty)
{
    std::string_view trimmed = TrimWhiteSpace(text);
    if (!trimmed.empty() || keepEmpty)
        items_.emplace_back(trimmed);
}

void StringList::AddUnique(std::string_view text)
{
    // With "a" in the list, " a" is not found here, and Add then appends a second "a".
    if (std::find(items_.begin(), items_.end(), text) == items_.end())
        Add(text);
}

bool StringList::Replace(std::string_view oldText, std::string_view newText)
{
    bool replaced = false;
    for (std::string& item : items_) {
        if (item == oldText) {
            item = newText;
            replaced = true;
        }
    }
    return replaced;
}

std::string StringList::Join(std::string_view separator, std::string_view pattern) const
{
    std::string result;
    for (const std::string& item : items_) {
        if (TrimWhiteSpace(item).empty())
            continue;
        // Testing the result instead of an index keeps skipped items from leaving stray
        // separators: "a", "" and "b" joined with "," and the pattern "%1%" give "a,b".
        if (!result.empty())
            result.append(separator);
        AppendPattern(result, pattern, item);
    }
    return result;
}
