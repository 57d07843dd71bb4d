// SendDaemon::CMessageIterator: walks every ".eml" file of a queue folder, batch by batch, in the
// order the file system enumerates them. Messages may be moved away and added meanwhile: one moved
// out is simply not met again, and GetCurrentMessage refuses a current message that is gone.
// Folders whose names begin with a dot (".Queue", ".Sent" ...) are never walked.
//
// Failures leave "No batch folders.", "No more batch folders.", "No messages.", "No more
// messages." or "No current message." as the calling thread's last error.
#pragma once

#include <filesystem>
#include <optional>

namespace SendDaemon {

class CBatchFolder;

class CMessageIterator {
public:
    // Walks the queue folder's path from the first message; false only when that path is empty.
    bool Open(const CBatchFolder& queue);
    // The same with a folder path; always true.
    bool OpenFolder(const std::filesystem::path& path);

    // Goes to the first message of the first batch that has one.
    bool First();
    // Goes to the next message, into the following batches when this one is exhausted.
    bool Next();
    // The message the iterator stands on, when it still exists.
    bool GetCurrentMessage(std::filesystem::path& path) const;
    // The message the iterator stands on as the folder listed it, without asking whether it still
    // exists (for a caller that opens it next and learns so there).
    bool GetListedMessage(std::filesystem::path& path) const;

private:
    bool FirstBatch();
    bool NextBatch();
    bool FirstMessage();
    bool NextMessage();
    // Takes the next wanted entry of a search, leaving `exhausted` as the last error at its end.
    static bool TakeEntry(std::filesystem::directory_iterator& search,
                          bool (*wanted)(const std::filesystem::directory_entry&),
                          std::filesystem::path& taken, const char* exhausted);
    bool TakeMessage(const char* exhausted);
    bool TakeBatch(const char* exhausted);
    bool NextBatchWithMessages();

    std::optional<std::filesystem::directory_iterator> batchSearch_;
    std::optional<std::filesystem::directory_iterator> messageSearch_;
    std::filesystem::path root_;
    std::filesystem::path currentBatch_;
    std::filesystem::path currentMessage_;
};

} // namespace SendDaemon
