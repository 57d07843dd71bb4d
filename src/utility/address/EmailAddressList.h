// EmailAddressList: the addresses of a text such as "a@b.c, Ann <d@e.f>; \"Doe, Ann\" <g@h.i>",
// in the order they stand, read with the address grammar (AddressGrammar.h). "," and ";"
// separate entries; an empty entry between two separators is kept (both parts empty), as are
// duplicates. Groups ("Team: a@b.c, d@e.f;", "undisclosed-recipients:;") are kept: their members
// are entries like any other, and the list remembers which entries each group holds, so writing
// the list back gives the groups again.
#pragma once

#include "utility/address/EmailAddress.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class EmailAddressList {
public:
    // A cursor in the style of the original interface: MoveNext() before the first Current().
    class Enumerator {
    public:
        explicit Enumerator(const EmailAddressList& list) : list_(list) {}
        // Steps to the next entry; false when there is none.
        bool MoveNext();
        EmailAddress Current() const;

    private:
        std::ptrdiff_t index_ = -1;
        const EmailAddressList& list_;
    };

    // A group: its name and the entries [first, first + count) that are its members.
    struct Group {
        std::string name;
        std::size_t first = 0;
        std::size_t count = 0;
    };

    EmailAddressList() = default;
    // Reads every entry of the text; nothing is left unread (text that forms no address becomes
    // an entry that IsValid() refuses).
    explicit EmailAddressList(std::string_view text);
    // Reads at most `maxEntries` entries; IsComplete() tells whether text was left unread.
    EmailAddressList(std::string_view text, std::size_t maxEntries);

    // Appends a copy; between BeginGroup and EndGroup as a member of that group.
    void Add(const EmailAddress& address);
    void BeginGroup(std::string name);
    void EndGroup();

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const EmailAddress& operator[](std::size_t index) const { return entries_[index]; }
    std::vector<EmailAddress>::const_iterator begin() const { return entries_.begin(); }
    std::vector<EmailAddress>::const_iterator end() const { return entries_.end(); }
    const std::vector<Group>& Groups() const { return groups_; }
    // False when reading stopped at the most entries it was allowed (or a copy made from such a
    // list was marked so).
    bool IsComplete() const { return complete_; }
    void MarkIncomplete() { complete_ = false; }

    // Every entry's Format(), joined by "," (no blank); a group as its name (quoted when
    // needed), ":", its members joined by "," and ";".
    std::string Format() const;
    // Every entry's bare address, joined by ",", groups left out around their members.
    std::string FormatAddresses() const;

    void ForEach(const std::function<void(const EmailAddress&)>& callback) const;
    // Calls `mailbox` for every entry outside a group and `group` for every group with its
    // members, in the order they stand.
    void Visit(const std::function<void(const EmailAddress&)>& mailbox,
               const std::function<void(const std::string& name,
                                        std::span<const EmailAddress> members)>& group) const;
    Enumerator GetEnumerator() const { return Enumerator(*this); }

private:
    std::vector<EmailAddress> entries_;
    std::vector<Group> groups_;
    bool inGroup_ = false;
    bool complete_ = true;
};
