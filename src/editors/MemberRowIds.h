// The member ids behind the rows of the Subscribers page: the list's stored members in ascending
// id order, then the members added since in the order they were added. The stored ids are read
// from the store a page at a time as rows are asked for, and the stored members are counted only
// when asked (Count), so a page over a million members opens after one small read; an edit reads
// the rest first. Once counted, a row far past those read (a jump to the end) comes from a window
// of ids read around it, skipping the rest in the store's index: from the end when that is
// nearer, bounded by the greatest id the count saw.
//
// Once counted, the stored rows are fixed (members stored later by others do not show); stored
// members gone meanwhile make the rows shrink once the reading reaches the end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class MemberRowIds {
public:
    // No member: the id of a row that is not (or no longer) there, and the id before every stored
    // one. Stored ids are never negative (an older or hand-made file may hold an id of 0), and
    // added members' temporary ids lie far below.
    static constexpr std::int32_t kNoId = -1;

    // At most `limit` stored ids greater than `afterId`, ascending.
    using ReadStored = std::function<std::vector<std::int32_t>(std::int32_t afterId, int limit)>;
    // At most `limit` stored ids skipping the first `skip`: those greater than `afterId`
    // ascending, or with `fromEnd` those at most `afterId` descending.
    using ReadStoredSkipping = std::function<std::vector<std::int32_t>(
        std::int32_t afterId, bool fromEnd, int skip, int limit)>;

    // Rows over the stored members, of which the first page is read now; no added members.
    // Without `readSkipping` every row is reached by reading the rows before it.
    void Reset(ReadStored read, ReadStoredSkipping readSkipping = {});
    // True once the number of stored rows is known: all were read, or SetStoredCount was told.
    bool IsCounted() const { return counted_; }
    // `lastId`: the greatest stored id the count saw (0 when not known).
    void SetStoredCount(int storedCount, std::int32_t lastId = 0);

    // Until counted, the stored rows read so far.
    int Count() const { return StoredCount() + static_cast<int>(added_.Count()); }
    // The id of the row, read if need be; kNoId for a row that is not (or no longer) there.
    std::int32_t At(int row);
    // The row of the id; -1 when no row holds it.
    int RowOf(std::int32_t id);
    // Stored ids that another read of the store gave, ascending from its first (a search's):
    // those past the ids read so far are taken as read, up to the count.
    void TakeRead(const std::vector<std::int32_t>& ids);
    void Add(std::int32_t id) { added_.Add(id); }
    // The added rows, which follow the stored ones in the order they were added.
    std::size_t AddedCount() const { return added_.Count(); }
    std::int32_t AddedAt(std::size_t index) const { return added_.At(index); }
    // Forgets the rows added after the first `count`.
    void KeepAdded(std::size_t count) { added_.Keep(count); }
    // Removes the rows whose ids are in the set, after reading every stored id.
    void EraseIf(const std::function<bool(std::int32_t)>& erased);
    // How many stored ids have been read so far.
    std::size_t ReadCount() const { return stored_.size(); }

private:
    int StoredCount() const { return counted_ ? storedCount_ : static_cast<int>(stored_.size()); }
    // The id that the next read of stored ids goes on after.
    std::int32_t LastRead() const { return stored_.empty() ? kNoId : stored_.back(); }
    void ReadUpTo(int row);
    void ReadAll();
    void ReadPage();
    bool IsFarAhead(int row) const;
    // The id of a stored row from the window of ids around it, read if need be.
    std::int32_t FromWindow(int row);

    ReadStored read_;
    ReadStoredSkipping readSkipping_;
    bool counted_ = true;
    bool complete_ = true;
    int storedCount_ = 0;
    std::int32_t lastId_ = 0;
    // Windows of stored ids past those read, by their first row; kNoId for a row whose member
    // went after the count.
    std::map<int, std::vector<std::int32_t>> windows_;
    // Ids in the order added, kept as runs of ids that count down by one, as the temporary ids of
    // new members do: a million added members take a few bytes, not four megabytes.
    class AddedIds {
    public:
        void Add(std::int32_t id);
        std::size_t Count() const { return count_; }
        std::int32_t At(std::size_t index) const;
        // The index of the id; -1 when it is not among them.
        std::ptrdiff_t IndexOf(std::int32_t id) const;
        void Keep(std::size_t count);
        void EraseIf(const std::function<bool(std::int32_t)>& erased);
        void Clear();

    private:
        struct Run {
            std::int32_t first; // the ids first, first - 1, ... up to the next run's start
            std::size_t start;  // the index of `first`
        };
        std::size_t LengthOf(std::size_t run) const;
        std::vector<Run> runs_;
        std::size_t count_ = 0;
    };

    std::vector<std::int32_t> stored_;
    AddedIds added_;
};
