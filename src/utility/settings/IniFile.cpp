#include "utility/settings/IniFile.h"

#include "utility/process/NamedMutex.h"
#include "utility/process/WakeSignal.h"
#include "utility/files/FileIdentity.h"
#include "utility/files/ReplaceFile.h"
#include "utility/runtime/ZqkException.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

namespace {

struct CachedFile {
    FileIdentity identity;
    // File times tick coarsely: a file changed just before it was read may change again with the
    // same times and size. Such a copy is not trusted and the next read parses again.
    bool settled = false;
    std::shared_ptr<const IniDocument> document;
};

constexpr std::chrono::milliseconds kSettleTime{100};
constexpr std::size_t kMaxCachedFiles = 64;

std::mutex cacheMutex;
std::atomic<std::uint64_t> iniWritesFinished{0};
std::unordered_map<std::string, CachedFile> cache; // by path, guarded by cacheMutex

// Counted, and told to the threads that wait for a change of the settings.
void FinishIniWrite()
{
    ++iniWritesFinished;
    IniFileWrittenSignal().Raise();
}

const std::shared_ptr<const IniDocument>& EmptyDocument()
{
    static const auto empty = std::make_shared<const IniDocument>();
    return empty;
}

bool IsSettled(const FileIdentity& identity)
{
    auto since = [](const timespec& time) {
        return std::chrono::system_clock::now() -
               std::chrono::system_clock::time_point(
                   std::chrono::duration_cast<std::chrono::system_clock::duration>(
                       std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec)));
    };
    return since(identity.modified) > kSettleTime && since(identity.changed) > kSettleTime;
}

int ReadAll(int fd, std::string& bytes)
{
    bytes.clear();
    char buffer[16384];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (count == 0)
            return 0;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

// Reads the whole file and the identity of exactly what was read: a file rewritten in place
// while it was read is read again.
int ReadWithIdentity(const std::filesystem::path& path, std::string& bytes, FileIdentity& identity)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat before {
        }, after{};
        if (fstat(fd, &before) != 0 || lseek(fd, 0, SEEK_SET) < 0) {
            error = errno;
            break;
        }
        error = ReadAll(fd, bytes);
        if (error != 0 || fstat(fd, &after) != 0) {
            error = error ? error : errno;
            break;
        }
        identity = FileIdentity(after);
        if (FileIdentity(before) == identity)
            break;
    }
    close(fd);
    return error;
}

void Remember(const std::string& key, CachedFile entry)
{
    std::lock_guard lock(cacheMutex);
    if (cache.size() >= kMaxCachedFiles && !cache.contains(key))
        cache.clear();
    cache[key] = std::move(entry);
}

void Forget(const std::string& key)
{
    std::lock_guard lock(cacheMutex);
    cache.erase(key);
}

bool IsStorableValue(std::string_view value)
{
    return value.find_first_of("\r\n") == std::string_view::npos;
}

} // namespace

std::shared_ptr<const IniDocument> LoadIniFile(const std::filesystem::path& path)
{
    auto document = FindIniFile(path);
    return document ? document : EmptyDocument();
}

std::shared_ptr<const IniDocument> FindIniFile(const std::filesystem::path& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return nullptr;
    const std::string key = path.string();
    {
        std::lock_guard lock(cacheMutex);
        auto found = cache.find(key);
        if (found != cache.end() && found->second.settled &&
            found->second.identity == FileIdentity(info))
            return found->second.document;
    }
    std::string bytes;
    FileIdentity identity;
    if (ReadWithIdentity(path, bytes, identity) != 0)
        return EmptyDocument();
    auto document = std::make_shared<const IniDocument>(bytes);
    Remember(key, CachedFile{identity, IsSettled(identity), document});
    return document;
}

std::optional<std::string> ReadIniFileValue(const std::filesystem::path& path,
                                            std::string_view section, std::string_view key)
{
    return LoadIniFile(path)->Find(section, key);
}

int WriteIniFileValue(const std::filesystem::path& path, std::string_view section,
                      std::string_view key, std::string_view value)
{
    if (!IniDocument::IsValidSectionName(section) || !IniDocument::IsValidKeyName(key) ||
        !IsStorableValue(value))
        return EINVAL;
    try {
        NamedMutex mutex(kIniWriteMutexName);
        std::lock_guard lock(mutex);
        // Read afresh under the mutex: a cached copy could miss another process's last write.
        std::string bytes;
        FileIdentity identity;
        if (int error = ReadWithIdentity(path, bytes, identity); error != 0 && error != ENOENT)
            return error;
        IniDocument document(bytes);
        document.Set(section, key, value);
        RemoveStaleTemporaries(path); // left by a writer killed before its rename
        int error = ReplaceFileContents(path, document.Serialize());
        Forget(path.string());
        FinishIniWrite();
        return error;
    } catch (const CZqkException& failure) {
        FinishIniWrite();
        return failure.GetErrorCode() != 0 ? failure.GetErrorCode() : EIO;
    } catch (const std::system_error& failure) {
        FinishIniWrite();
        return failure.code().value() != 0 ? failure.code().value() : EIO;
    }
}

std::uint64_t IniFileWriteCount()
{
    return iniWritesFinished.load();
}

void NoteIniFileWrittenElsewhere()
{
    FinishIniWrite();
}

WakeSignal& IniFileWrittenSignal()
{
    // Never destroyed: a thread may still follow it while the program's statics are destroyed.
    static WakeSignal* const signal = new WakeSignal;
    return *signal;
}
