// An address list of a rule while it is edited or applied: one entry per address or, when the
// rule says so, per regular expression, in list order. It reads an address-list text as the user
// types it, writes it back as one text, and matches an address against an entry. Entries may
// hold merge-variable placeholders, which are expanded (from the calling thread's variables)
// when matching.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace DataLayer {

class CAddressesInMem {
public:
    CAddressesInMem() = default;
    // The bare addresses of the text's entries, trimmed of blanks; entries without one are
    // skipped.
    explicit CAddressesInMem(const std::string& addressList);
    virtual ~CAddressesInMem() = default;
    CAddressesInMem(const CAddressesInMem&) = default;
    CAddressesInMem& operator=(const CAddressesInMem&) = default;

    // The entries joined by ";".
    std::string ToText() const;

    // Without `isRegex`: the address equals the expanded entry, case ignored. With it: the whole
    // address matches the expanded entry as a regular expression (Perl syntax, case counts);
    // values merged into the pattern match as literal text. A pattern that does not compile
    // raises CZqkException "Invalid regular expression "<pattern>": <reason>".
    bool IsMatch(std::size_t index, const std::string& address, bool isRegex) const;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::string& operator[](std::size_t index) const { return entries_[index]; }
    std::string& operator[](std::size_t index) { return entries_[index]; }
    void push_back(const std::string& entry) { entries_.push_back(entry); }
    void clear() { entries_.clear(); }
    std::vector<std::string>::const_iterator begin() const { return entries_.begin(); }
    std::vector<std::string>::const_iterator end() const { return entries_.end(); }

    bool operator==(const CAddressesInMem& other) const { return entries_ == other.entries_; }

private:
    std::vector<std::string> entries_;
};

} // namespace DataLayer
