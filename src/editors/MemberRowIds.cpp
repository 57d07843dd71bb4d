#include "editors/MemberRowIds.h"

#include <algorithm>

namespace {

// The first read covers a page and more; each later read doubles what is held, so reaching row
// n takes about log2(n / 256) reads.
constexpr int kFirstRowRead = 256;

} // namespace

void MemberRowIds::Reset(int storedCount, ReadStored read)
{
    read_ = std::move(read);
    storedCount_ = std::max(storedCount, 0);
    complete_ = storedCount_ == 0;
    stored_.clear();
    added_.clear();
}

std::int32_t MemberRowIds::At(int row)
{
    if (row < 0)
        return 0;
    if (row < storedCount_) {
        ReadUpTo(row);
        if (row < storedCount_)
            return stored_[static_cast<std::size_t>(row)];
    }
    const std::size_t added = static_cast<std::size_t>(row - storedCount_);
    return row >= storedCount_ && added < added_.size() ? added_[added] : 0;
}

int MemberRowIds::RowOf(std::int32_t id)
{
    auto inAdded = std::find(added_.begin(), added_.end(), id);
    if (inAdded != added_.end())
        return storedCount_ + static_cast<int>(inAdded - added_.begin());
    while (!complete_ && (stored_.empty() || stored_.back() < id))
        ReadUpTo(static_cast<int>(stored_.size()));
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
    while (!complete_ && static_cast<int>(stored_.size()) <= row) {
        const int wanted = std::min(std::max(kFirstRowRead, static_cast<int>(stored_.size())),
                                    storedCount_ - static_cast<int>(stored_.size()));
        std::vector<std::int32_t> page = read_(stored_.empty() ? 0 : stored_.back(), wanted);
        stored_.insert(stored_.end(), page.begin(), page.end());
        if (static_cast<int>(page.size()) < wanted)
            storedCount_ = static_cast<int>(stored_.size()); // members gone since the count
        complete_ = static_cast<int>(stored_.size()) == storedCount_;
    }
}
