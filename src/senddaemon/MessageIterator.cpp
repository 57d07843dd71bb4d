/*
 * Finds the messages of a queue folder with two nested directory searches: batchSearch_ runs over
 * the subfolders of root_, messageSearch_ over the files of currentBatch_. Both advance through
 * TakeEntry, which filters the entries and leaves the search one past the entry it took. The
 * iterator stands on a message when messageSearch_ is engaged and currentMessage_ is not empty,
 * which is what the getters test. First or one of the open functions has to run before Next, which
 * otherwise only reports the end.
 */
#include "senddaemon/MessageIterator.h"

#include "senddaemon/BatchFolder.h"
#include "utility/text/AsciiCase.h"
#include "utility/runtime/LastError.h"

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

bool IsFolder(const fs::directory_entry& entry)
{
    // With an error code a status that cannot be read gives false instead of an exception, so an
    // entry deleted during the walk is not taken for a batch folder.
    std::error_code error;
    return entry.is_directory(error);
}

// A folder whose name does not begin with a dot ("." and ".." among them).
bool IsBatchEntry(const fs::directory_entry& entry)
{
    std::string name = entry.path().filename().string();
    return !name.empty() && name.front() != '.' && IsFolder(entry);
}

// A file named "*.eml" (letters in any case), not a folder.
bool IsMessageEntry(const fs::directory_entry& entry)
{
    std::string name = entry.path().filename().string();
    // The length test leaves out a file named just ".eml". "7.EML" passes; "7.eml.part" fails
    // because its last four characters are "part".
    return name.size() > 4 && ToLowerAscii(std::string_view(name).substr(name.size() - 4)) == ".eml" &&
           !IsFolder(entry);
}

} // namespace

bool CMessageIterator::Open(const CBatchFolder& queue)
{
    fs::path path;
    if (!queue.GetPath(path))
        return false;
    return OpenFolder(path);
}

bool CMessageIterator::OpenFolder(const fs::path& path)
{
    root_ = path;
    // The result is dropped, so an empty or missing folder opens too and shows itself when a
    // getter fails.
    First();
    return true;
}

bool CMessageIterator::First()
{
    batchSearch_.reset();
    messageSearch_.reset();
    currentMessage_.clear();
    if (!FirstBatch())
        return false;
    if (!FirstMessage())
        return NextBatchWithMessages();
    return true;
}

bool CMessageIterator::Next()
{
    if (messageSearch_ && NextMessage())
        return true;
    return NextBatchWithMessages();
}

bool CMessageIterator::GetCurrentMessage(fs::path& path) const
{
    std::error_code error;
    if (!messageSearch_ || currentMessage_.empty() || !fs::exists(currentMessage_, error)) {
        SetLastErrorText("No current message.");
        return false;
    }
    path = currentMessage_;
    return true;
}

bool CMessageIterator::GetListedMessage(fs::path& path) const
{
    if (!messageSearch_ || currentMessage_.empty()) {
        SetLastErrorText("No current message.");
        return false;
    }
    path = currentMessage_;
    return true;
}

bool CMessageIterator::NextBatchWithMessages()
{
    messageSearch_.reset();
    currentMessage_.clear();
    // Batches that are empty or cannot be opened are passed over; each round uses up one entry of
    // batchSearch_, so the loop ends with it.
    for (;;) {
        if (!NextBatch()) {
            SetLastErrorText("No more messages.");
            return false;
        }
        if (FirstMessage())
            return true;
    }
}

bool CMessageIterator::TakeEntry(std::filesystem::directory_iterator& search,
                                 bool (*wanted)(const fs::directory_entry&), fs::path& taken,
                                 const char* exhausted)
{
    std::error_code error;
    for (fs::directory_iterator end; search != end; search.increment(error)) {
        if (error)
            break;
        if (wanted(*search)) {
            // Copied before the increment, which replaces the entry the search refers to.
            taken = search->path();
            search.increment(error); // the search stands after the entry taken
            // This error concerns only what follows the taken entry: the entry is still returned,
            // and the next call finds the search at its end.
            if (error)
                search = fs::directory_iterator();
            return true;
        }
    }
    if (error)
        SetLastErrorMessageFromWin32(error.value());
    else
        SetLastErrorText(exhausted);
    return false;
}

bool CMessageIterator::TakeBatch(const char* exhausted)
{
    return TakeEntry(*batchSearch_, IsBatchEntry, currentBatch_, exhausted);
}

bool CMessageIterator::FirstBatch()
{
    std::error_code error;
    batchSearch_.emplace(root_, error);
    if (error) {
        batchSearch_.reset();
        SetLastErrorText("No batch folders.");
        return false;
    }
    if (TakeBatch("No batch folders."))
        return true;
    batchSearch_.reset();
    return false;
}

bool CMessageIterator::NextBatch()
{
    if (!batchSearch_) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    return TakeBatch("No more batch folders.");
}

bool CMessageIterator::TakeMessage(const char* exhausted)
{
    return TakeEntry(*messageSearch_, IsMessageEntry, currentMessage_, exhausted);
}

bool CMessageIterator::FirstMessage()
{
    std::error_code error;
    messageSearch_.emplace(currentBatch_, error);
    // A batch folder that vanished after it was listed fails here like an empty one, which lets
    // NextBatchWithMessages go on to the following batch.
    if (error || !TakeMessage("No messages.")) {
        messageSearch_.reset();
        if (error)
            SetLastErrorText("No messages.");
        return false;
    }
    return true;
}

bool CMessageIterator::NextMessage()
{
    if (!messageSearch_) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    return TakeMessage("No more messages.");
}

} // namespace SendDaemon
