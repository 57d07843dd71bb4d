#include "editors/MemberRowIds.h"

#include <algorithm>

namespace {

// The first read covers a page and more; each later read doubles what is held, so reaching row
// n takes about log2(n / 256) reads.
constexpr int kFirstRowRead = 256;

} // namespace

void MemberRowIds::Reset(ReadStored read)
{
    read_ = std::move(read);
    counted_ = false;
    complete_ = false;
    storedCount_ = 0;
    stored_.clear();
    added_.clear();
    ReadPage();
}

void MemberRowIds::SetStoredCount(int storedCount)
{
    if (counted_)
        return;
    counted_ = true;
    storedCount_ = std::max(storedCount, static_cast<int>(stored_.size()));
    complete_ = static_cast<int>(stored_.size()) == storedCount_;
}

std::int32_t MemberRowIds::At(int row)
{
    if (row < 0 || row >= Count())
        return 0;
    if (row < StoredCount()) {
        ReadUpTo(row);
        if (row < StoredCount())
            return stored_[static_cast<std::size_t>(row)];
    }
    const std::size_t added = static_cast<std::size_t>(row - StoredCount());
    return added < added_.size() ? added_[added] : 0;
}

int MemberRowIds::RowOf(std::int32_t id)
{
    auto inAdded = std::find(added_.begin(), added_.end(), id);
    if (inAdded != added_.end())
        return StoredCount() + static_cast<int>(inAdded - added_.begin());
    while (!complete_ && (stored_.empty() || stored_.back() < id))
        ReadPage();
    auto inStored = std::lower_bound(stored_.begin(), stored_.end(), id);
    if (inStored == stored_.end() || *inStored != id)
        return -1;
    return static_cast<int>(inStored - stored_.begin());
}

void MemberRowIds::EraseIf(const std::function<bool(std::int32_t)>& erased)
{
    ReadAll();
    std::erase_if(stored_, erased);
    std::erase_if(added_, erased);
    storedCount_ = static_cast<int>(stored_.size());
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
    int wanted = std::max(kFirstRowRead, static_cast<int>(stored_.size()));
    if (counted_)
        wanted = std::min(wanted, storedCount_ - static_cast<int>(stored_.size()));
    std::vector<std::int32_t> page =
        wanted > 0 ? read_(stored_.empty() ? 0 : stored_.back(), wanted)
                   : std::vector<std::int32_t>();
    stored_.insert(stored_.end(), page.begin(), page.end());
    const int held = static_cast<int>(stored_.size());
    if (static_cast<int>(page.size()) < wanted || (counted_ && held == storedCount_) ||
        wanted <= 0) {
        complete_ = true;
        counted_ = true;
        storedCount_ = held;
    }
}
