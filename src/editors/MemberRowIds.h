// The member ids behind the rows of the Subscribers page: the list's stored members in ascending
// id order, then the members added since in the order they were added. The stored ids are read
// from the store a page at a time as rows are asked for, so a page over a million members opens
// after one count and one small read; an edit reads the rest first.
//
// The count fixes the stored rows when the page opens (members stored later by others do not
// show); stored members gone meanwhile make the count shrink once the reading reaches the end.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class MemberRowIds {
public:
    // At most `limit` stored ids greater than `afterId`, ascending.
    using ReadStored = std::function<std::vector<std::int32_t>(std::int32_t afterId, int limit)>;

    // Rows over `storedCount` stored members, none read yet, and no added members.
    void Reset(int storedCount, ReadStored read);

    int Count() const { return storedCount_ + static_cast<int>(added_.size()); }
    // The id of the row, read if need be; 0 for a row that is not (or no longer) there.
    std::int32_t At(int row);
    // The row of the id; -1 when no row holds it.
    int RowOf(std::int32_t id);
    void Add(std::int32_t id) { added_.push_back(id); }
    // Removes the rows whose ids are in the set, after reading every stored id.
    void EraseIf(const std::function<bool(std::int32_t)>& erased);
    // How many stored ids have been read so far.
    std::size_t ReadCount() const { return stored_.size(); }

private:
    void ReadUpTo(int row);
    void ReadAll() { ReadUpTo(storedCount_ - 1); }

    ReadStored read_;
    int storedCount_ = 0;
    bool complete_ = true;
    std::vector<std::int32_t> stored_;
    std::vector<std::int32_t> added_;
};
