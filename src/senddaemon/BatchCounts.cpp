/*
 * Keeps one process-wide map from batch folder to message count. Get fills an entry by listing the
 * folder, and the other methods adjust, reset or erase it as files and folders change. One mutex
 * guards the map and is released while a folder is listed.
 */
#include "senddaemon/BatchCounts.h"

#include "senddaemon/MessageFiles.h"
#include "utility/files/PathText.h"

namespace fs = std::filesystem;

namespace SendDaemon {

CBatchCounts& CBatchCounts::Instance()
{
    static CBatchCounts counts;
    return counts;
}

std::string CBatchCounts::KeyOf(const fs::path& batch)
{
    // Different spellings of one path must share an entry: "/q/./b1/" normalises to "/q/b1/", and
    // the loop leaves "/q/b1".
    std::string key = batch.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

bool CBatchCounts::Get(const fs::path& batch, std::size_t& count)
{
    const std::string key = KeyOf(batch);
    {
        std::lock_guard lock(mutex_);
        if (auto found = counts_.find(key); found != counts_.end()) {
            count = found->second;
            return true;
        }
    }
    // Listed outside the lock; a file saved meanwhile may be counted twice, which only makes the
    // batch look fuller than it is.
    std::size_t listed = 0;
    if (!GetFileCountEx(batch, kMessagePattern, listed))
        return false;
    std::lock_guard lock(mutex_);
    // An entry that another thread stored during the listing wins, so adjustments already made to
    // it survive.
    count = counts_.try_emplace(key, listed).first->second;
    return true;
}

void CBatchCounts::SetEmpty(const fs::path& batch)
{
    std::lock_guard lock(mutex_);
    counts_[KeyOf(batch)] = 0;
}

void CBatchCounts::Added(const fs::path& batch)
{
    std::lock_guard lock(mutex_);
    if (auto found = counts_.find(KeyOf(batch)); found != counts_.end())
        ++found->second;
}

void CBatchCounts::Removed(const fs::path& batch)
{
    std::lock_guard lock(mutex_);
    // The count is unsigned: lowering it below zero would wrap and make the batch look full.
    if (auto found = counts_.find(KeyOf(batch)); found != counts_.end() && found->second > 0)
        --found->second;
}

void CBatchCounts::Forget(const fs::path& batch)
{
    std::lock_guard lock(mutex_);
    counts_.erase(KeyOf(batch));
}

void NoteMessageRemoved(const fs::path& file)
{
    CBatchCounts::Instance().Removed(GetFolderFromPath(file));
}

} // namespace SendDaemon
