/*
 * Maps rows to member ids and back while reading as few ids as it can. The prefix stored_ grows
 * page by page in ascending order, windows_ holds pieces far beyond it, and the added ids follow
 * the last stored row. Reset comes first, as it supplies the read functions; SetStoredCount then
 * fixes the number of stored rows, and windows are used only after that. Once complete_ is set,
 * the prefix is all there is and no more reads happen.
 */
#include "editors/MemberRowIds.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

// The first read covers a page and more; each later read doubles what is held, so reaching row
// n takes about log2(n / 256) reads.
constexpr int kFirstRowRead = 256;
// A row this far past those read comes from a window around it; nearer ones are read up to.
constexpr int kFarRows = 8192;
constexpr int kWindowRows = 256;
// More windows than this (a long drag of the scroll bar) are dropped and read again when needed.
constexpr std::size_t kKeptWindows = 64;

} // namespace

void MemberRowIds::Reset(ReadStored read, ReadStoredSkipping readSkipping)
{
    read_ = std::move(read);
    readSkipping_ = std::move(readSkipping);
    counted_ = false;
    complete_ = false;
    storedCount_ = 0;
    lastId_ = 0;
    stored_.clear();
    windows_.clear();
    added_.Clear();
    // Must follow the clearing: with stored_ empty the read starts after kNoId, and no earlier
    // count limits it.
    ReadPage();
}

void MemberRowIds::SetStoredCount(int storedCount, std::int32_t lastId)
{
    if (counted_)
        return;
    counted_ = true;
    // The count cannot fall below the rows already held: told 200 with 256 read, it becomes 256
    // and reading is complete.
    storedCount_ = std::max(storedCount, static_cast<int>(stored_.size()));
    lastId_ = lastId;
    complete_ = static_cast<int>(stored_.size()) == storedCount_;
}

std::int32_t MemberRowIds::At(int row)
{
    if (row < 0 || row >= Count())
        return kNoId;
    if (row < StoredCount()) {
        if (IsFarAhead(row))
            return FromWindow(row);
        // Reading can end early and lower StoredCount(), so the row is tested again afterwards and
        // may turn out to be an added one or none.
        ReadUpTo(row);
        if (row < StoredCount())
            return stored_[static_cast<std::size_t>(row)];
    }
    const std::size_t added = static_cast<std::size_t>(row - StoredCount());
    return added < added_.Count() ? added_.At(added) : kNoId;
}

int MemberRowIds::RowOf(std::int32_t id)
{
    if (const std::ptrdiff_t added = added_.IndexOf(id); added >= 0)
        return StoredCount() + static_cast<int>(added);
    // Ids ascend, so once the last one held is not below the id, further reading cannot find it.
    while (!complete_ && (stored_.empty() || stored_.back() < id))
        ReadPage();
    auto inStored = std::lower_bound(stored_.begin(), stored_.end(), id);
    if (inStored == stored_.end() || *inStored != id)
        return -1;
    return static_cast<int>(inStored - stored_.begin());
}

// The same rows as ReadPage would read: the ids after the last one read, up to the count.
void MemberRowIds::TakeRead(const std::vector<std::int32_t>& ids)
{
    if (complete_)
        return;
    // Skips what is already held: with 1, 4, 7 held and 4, 7, 9 given, only 9 is appended.
    auto from = stored_.empty() ? ids.begin()
                                : std::upper_bound(ids.begin(), ids.end(), stored_.back());
    std::ptrdiff_t taken = ids.end() - from;
    if (counted_)
        taken = std::min<std::ptrdiff_t>(taken, storedCount_ - static_cast<int>(stored_.size()));
    stored_.insert(stored_.end(), from, from + taken);
    if (counted_ && static_cast<int>(stored_.size()) == storedCount_) {
        complete_ = true;
        windows_.clear();
    }
}

void MemberRowIds::EraseIf(const std::function<bool(std::int32_t)>& erased)
{
    // Leaves the prefix complete and counted, so its size after the erasing is the whole stored
    // count.
    ReadAll();
    windows_.clear();
    std::erase_if(stored_, erased);
    added_.EraseIf(erased);
    storedCount_ = static_cast<int>(stored_.size());
}

bool MemberRowIds::IsFarAhead(int row) const
{
    // With 256 ids held, row 8447 is still read up to, while row 8448 comes from a window.
    return !complete_ && counted_ && readSkipping_ &&
           row - static_cast<int>(stored_.size()) >= kFarRows;
}

std::int32_t MemberRowIds::FromWindow(int row)
{
    // Windows are equally long, so if the last one starting at or before the row does not reach
    // it, none does.
    if (auto after = windows_.upper_bound(row); after != windows_.begin()) {
        const auto& [first, ids] = *std::prev(after);
        if (row - first < static_cast<int>(ids.size()))
            return ids[static_cast<std::size_t>(row - first)];
    }
    const int read = static_cast<int>(stored_.size());
    // Centres the window on the row but keeps it inside the count: of 1000000 rows, row 999990
    // gives first 999744 and length 256.
    const int first = std::max(read, std::min(row - kWindowRows / 2, storedCount_ - kWindowRows));
    const int length = std::min(kWindowRows, storedCount_ - first);
    const int afterWindow = storedCount_ - (first + length);
    std::vector<std::int32_t> ids;
    // Reads from the side with fewer ids to skip; without a known last id only the front will do.
    if (lastId_ > 0 && afterWindow < first - read) {
        ids = readSkipping_(lastId_, true, afterWindow, length);
        std::reverse(ids.begin(), ids.end());
        // Members gone since the count: the rows nearest the end keep theirs.
        if (ids.size() < static_cast<std::size_t>(length))
            ids.insert(ids.begin(), static_cast<std::size_t>(length) - ids.size(), kNoId);
    } else {
        ids = readSkipping_(LastRead(), false, first - read, length);
    }
    // Padding to full length keeps the index below in range and spares a second read for members
    // that are gone.
    ids.resize(static_cast<std::size_t>(length), kNoId);
    if (windows_.size() >= kKeptWindows)
        windows_.clear();
    const std::vector<std::int32_t>& window = windows_[first] = std::move(ids);
    return window[static_cast<std::size_t>(row - first)];
}

void MemberRowIds::ReadUpTo(int row)
{
    while (!complete_ && static_cast<int>(stored_.size()) <= row)
        ReadPage();
}

void MemberRowIds::ReadAll()
{
    while (!complete_)
        ReadPage();
}

// Reading ends with a short page, or, once counted, at the count: members stored by others
// since the count are not rows.
void MemberRowIds::ReadPage()
{
    // Asking for as many ids as are held gives reads of 256, 256, 512, 1024 and so on, until the
    // count caps them.
    int wanted = std::max(kFirstRowRead, static_cast<int>(stored_.size()));
    if (counted_)
        wanted = std::min(wanted, storedCount_ - static_cast<int>(stored_.size()));
    std::vector<std::int32_t> page =
        wanted > 0 ? read_(LastRead(), wanted)
                   : std::vector<std::int32_t>();
    stored_.insert(stored_.end(), page.begin(), page.end());
    const int held = static_cast<int>(stored_.size());
    // A short page also corrects the count: told 1000, but with the store ending at 990, the
    // stored rows become 990.
    if (static_cast<int>(page.size()) < wanted || (counted_ && held == storedCount_) ||
        wanted <= 0) {
        complete_ = true;
        windows_.clear();
        counted_ = true;
        storedCount_ = held;
    }
}

void MemberRowIds::AddedIds::Add(std::int32_t id)
{
    // After -10 and -11, the id -12 lengthens the run, while -20 starts a new one. The 64-bit sum
    // cannot overflow near the lowest id.
    const bool continues = !runs_.empty() && static_cast<std::int64_t>(id) ==
                                                 std::int64_t{runs_.back().first} -
                                                     static_cast<std::int64_t>(LengthOf(runs_.size() - 1));
    if (!continues)
        runs_.push_back({id, count_});
    ++count_;
}

std::size_t MemberRowIds::AddedIds::LengthOf(std::size_t run) const
{
    const std::size_t end = run + 1 < runs_.size() ? runs_[run + 1].start : count_;
    return end - runs_[run].start;
}

std::int32_t MemberRowIds::AddedIds::At(std::size_t index) const
{
    // Finds the last run starting at or before the index, which must be below count_; with no runs
    // there is nothing to step back to.
    auto after = std::upper_bound(runs_.begin(), runs_.end(), index,
                                  [](std::size_t at, const Run& run) { return at < run.start; });
    const Run& run = *std::prev(after);
    return static_cast<std::int32_t>(std::int64_t{run.first} -
                                     static_cast<std::int64_t>(index - run.start));
}

std::ptrdiff_t MemberRowIds::AddedIds::IndexOf(std::int32_t id) const
{
    for (std::size_t run = 0; run < runs_.size(); ++run) {
        const std::int64_t offset = std::int64_t{runs_[run].first} - id;
        if (offset >= 0 && static_cast<std::size_t>(offset) < LengthOf(run))
            return static_cast<std::ptrdiff_t>(runs_[run].start + static_cast<std::size_t>(offset));
    }
    return -1;
}

void MemberRowIds::AddedIds::Keep(std::size_t count)
{
    if (count >= count_)
        return;
    // A run that straddles the new end needs no change, as LengthOf ends the last run at count_.
    while (!runs_.empty() && runs_.back().start >= count)
        runs_.pop_back();
    count_ = count;
}

void MemberRowIds::AddedIds::EraseIf(const std::function<bool(std::int32_t)>& erased)
{
    // Rebuilding through Add splits runs where ids go: erasing -11 from -10, -11, -12 leaves two
    // runs of one.
    AddedIds kept;
    for (std::size_t index = 0; index < count_; ++index) {
        const std::int32_t id = At(index);
        if (!erased(id))
            kept.Add(id);
    }
    *this = std::move(kept);
}

void MemberRowIds::AddedIds::Clear()
{
    runs_.clear();
    count_ = 0;
}
