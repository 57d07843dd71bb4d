#include "senddaemon/MessageText.h"

#include "utility/files/FileException.h"
#include "utility/files/PosixFile.h"
#include "utility/runtime/LastError.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

// A header is rarely longer than this; one read takes it with the start of the body. Longer
// ones are read in growing blocks.
constexpr std::size_t kHeaderFirstRead = 8 * 1024;
constexpr std::size_t kHeaderLargestRead = 64 * 1024;

class ReadDescriptor {
public:
    explicit ReadDescriptor(const fs::path& file) : fd_(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {}
    ~ReadDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    ReadDescriptor(const ReadDescriptor&) = delete;
    ReadDescriptor& operator=(const ReadDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::size_t FindMessageBodyStart(std::string_view text)
{
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            return std::string_view::npos;
        std::size_t length = lineEnd - lineStart;
        if (length == 0 || (length == 1 && text[lineStart] == '\r'))
            return lineEnd + 1;
        lineStart = lineEnd + 1;
    }
    return std::string_view::npos;
}

std::uint64_t ReadMessageHeaderBlock(PosixFile& source, std::string& header)
{
    std::string whole;
    return ReadMessageHeaderBlock(source, header, whole);
}

std::uint64_t ReadMessageHeaderBlock(PosixFile& source, std::string& header, std::string& whole)
{
    whole.clear();
    std::string text;
    std::size_t scanFrom = 0; // the first line not yet known to hold something
    std::size_t block = kHeaderFirstRead;
    for (;;) {
        std::size_t kept = text.size();
        text.resize(kept + block);
        std::size_t got = source.Read(text.data() + kept, block);
        text.resize(kept + got);
        // A regular file reads short only at its end.
        bool ended = got < block;
        block = std::min(block * 2, kHeaderLargestRead);
        if (got == 0)
            break;
        std::size_t found = FindMessageBodyStart(std::string_view(text).substr(scanFrom));
        if (found != std::string_view::npos) {
            if (ended)
                whole = text;
            text.resize(scanFrom + found);
            header = std::move(text);
            return header.size();
        }
        std::size_t lastLineEnd = text.rfind('\n');
        scanFrom = lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1;
    }
    whole = text;
    header = std::move(text);
    return header.size();
}

bool ReadWholeMessage(const fs::path& file, std::string& text)
{
    // The file's length sizes the one read; a message in the outbox is complete before anyone
    // reads it, so the length does not change underneath.
    ReadDescriptor input(file);
    struct stat status {};
    if (input.Get() < 0 || fstat(input.Get(), &status) != 0) {
        FileException failure = FileException::FromErrno(errno, file);
        SetLastErrorMessageFromException(&failure);
        return false;
    }
    text.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t got = read(input.Get(), text.data() + done, text.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            FileException failure = FileException::FromErrno(errno, file);
            SetLastErrorMessageFromException(&failure);
            return false;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    text.resize(done);
    return true;
}

} // namespace SendDaemon
