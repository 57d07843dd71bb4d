// EmailAddressList: the addresses of a text such as "a@b.c, Ann <d@e.f>; \"Doe, Ann\" <g@h.i>",
// in the order they stand. Only "," and ";" separate entries; an empty entry between two
// separators is kept (both parts empty), as are duplicates.
#pragma once

#include "utility/address/EmailAddress.h"

#include <cstddef>
#include <functional>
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

    EmailAddressList() = default;
    // Reads entries until the text ends or an entry cannot be read; text after an entry that is
    // not followed by a separator is ignored.
    explicit EmailAddressList(std::string_view text);

    void Add(const EmailAddress& address) { entries_.push_back(address); }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const EmailAddress& operator[](std::size_t index) const { return entries_[index]; }
    std::vector<EmailAddress>::const_iterator begin() const { return entries_.begin(); }
    std::vector<EmailAddress>::const_iterator end() const { return entries_.end(); }

    // Every entry's Format(), joined by "," (no blank).
    std::string Format() const;
    // Every entry's bare address, joined by ",".
    std::string FormatAddresses() const;

    void ForEach(const std::function<void(const EmailAddress&)>& callback) const;
    Enumerator GetEnumerator() const { return Enumerator(*this); }

private:
    std::vector<EmailAddress> entries_;
};
