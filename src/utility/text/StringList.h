// StringList: an ordered list of trimmed texts, split from a text at separator characters and
// joined back with a pattern. The job store keeps it in Boost archives as its one member, the
// vector of texts.
#pragma once

#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class StringList {
public:
    // The separators of lists typed by the user: blank, tab, line feed, comma, semicolon.
    static constexpr std::string_view kUserSeparators = " \t\n,;";

    StringList() = default;
    // The tokens of the text between any of the separator characters, trimmed, blank ones
    // dropped; without `allowDuplicates`, a token equal to an item already in the list (compared
    // before trimming) is dropped too.
    StringList(std::string_view text, std::string_view separators, bool allowDuplicates = false);
    StringList(const char* text, const char* separators, bool allowDuplicates = false);

    std::size_t Count() const { return items_.size(); }
    bool IsEmpty() const { return items_.empty(); }
    const std::vector<std::string>& Items() const { return items_; }

    // "" when the list is empty.
    std::string First() const;
    // "" when the index is negative or not below the count.
    std::string Get(std::ptrdiff_t index) const;
    // The item after the first item equal to `text`; "" when none equals it or it is the last.
    std::string GetNext(std::string_view text) const;

    // Appends the text trimmed; a blank text only when `keepEmpty` is set.
    void Add(std::string_view text, bool keepEmpty = false);
    // Add, unless an item equals the text exactly (the text untrimmed).
    void AddUnique(std::string_view text);
    // Every item equal to `oldText` becomes `newText` as given; true when there was one.
    bool Replace(std::string_view oldText, std::string_view newText);

    // The non-blank items, each put through `pattern` ("%1%" stands for the item), with the
    // separator between them. "" for a list without non-blank items.
    std::string Join(std::string_view separator, std::string_view pattern) const;

    bool operator==(const StringList& other) const = default;

    template <typename Archive> void serialize(Archive& archive, unsigned int /*version*/)
    {
        archive& items_;
    }

private:
    std::vector<std::string> items_;
};
