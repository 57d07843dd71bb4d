// SendDaemon::CBatchCounts: the number of message files in each batch folder of the outbox, shared
// by every CBatchFolder of the process, so that choosing a batch for a new message costs no
// listing. A batch is counted from the disk once, when first asked for; from then on the daemon's
// own saves, moves and deletions keep the count. Files that another process adds or removes are
// not seen: the count only decides when a batch stops taking new messages, and that limit is soft.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

namespace SendDaemon {

class CBatchCounts {
public:
    static CBatchCounts& Instance();

    // The batch's count, counted from the folder when not known yet; false (with the reason as
    // the last error) when the folder cannot be listed.
    bool Get(const std::filesystem::path& batch, std::size_t& count);
    // A batch just created holds nothing.
    void SetEmpty(const std::filesystem::path& batch);
    // A message file was added to or taken from the folder; no-ops for a folder not counted.
    void Added(const std::filesystem::path& batch);
    void Removed(const std::filesystem::path& batch);
    // The folder was deleted: a folder of the same name is counted afresh.
    void Forget(const std::filesystem::path& batch);

private:
    static std::string KeyOf(const std::filesystem::path& batch);

    std::mutex mutex_; // guards counts_
    std::unordered_map<std::string, std::size_t> counts_;
};

// Counts the removal of a message file in the folder that holds it.
void NoteMessageRemoved(const std::filesystem::path& file);

} // namespace SendDaemon
