/*
 * Reads and writes a file through a buffered C stream laid over the descriptor that OpenSharedFile
 * returns. In text mode CR LF in the file becomes LF for the caller and LF is written as CR LF;
 * binary mode passes bytes unchanged. Stream and `fd_` share one descriptor, which fclose closes,
 * so both members are reset together. Operations that go on to the base class first empty the
 * stream's buffer, because the base knows nothing of it.
 */
#include "utility/files/StdioFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

// The mode has to agree with the access the descriptor was opened with, or fdopen can refuse it.
const char* StreamMode(unsigned flags)
{
    switch (flags & FileMode::accessMask) {
    case FileMode::modeWrite:
        return "w"; // fdopen neither creates nor truncates; the opening did that
    case FileMode::modeReadWrite:
        return "r+";
    default:
        return "r";
    }
}

// Turns each CR LF of the bytes into LF in place; returns the new count. A CR at the very end is
// left for the caller, who knows what follows it.
std::size_t CompactLineEnds(char* bytes, std::size_t count)
{
    std::size_t out = 0;
    for (std::size_t in = 0; in < count; ++in) {
        // Only the CR of a pair is dropped: the 4 bytes a CR LF b become 3, while a lone CR stays.
        if (bytes[in] == '\r' && in + 1 < count && bytes[in + 1] == '\n')
            continue;
        bytes[out++] = bytes[in];
    }
    return out;
}

} // namespace

// During construction the virtual call reaches this class's own Open, not an override;
// CRetryStdioFile therefore starts from the default constructor and opens in its own.
StdioFile::StdioFile(const std::filesystem::path& path, unsigned flags)
{
    FileException error(FileException::Cause::none, -1, path);
    if (!Open(path, flags, &error))
        throw error;
}

StdioFile::~StdioFile()
{
    if (stream_)
        std::fclose(stream_); // errors dropped, as for every destructor; Close reports them
    stream_ = nullptr;
    // Keeps the base destructor, which runs next, from closing the descriptor a second time.
    fd_ = -1;
    std::free(lineBuffer_);
}

bool StdioFile::Open(const std::filesystem::path& path, unsigned flags, FileException* error)
{
    if (IsOpen())
        Close();
    FileException failure(FileException::Cause::none, -1, path);
    int fd = OpenSharedFile(path, flags, failure);
    std::FILE* stream = fd >= 0 ? ::fdopen(fd, StreamMode(flags)) : nullptr;
    if (fd >= 0 && !stream) {
        // errno is taken before the close, which could change it. A failed fdopen leaves the
        // descriptor to its caller.
        failure = FileException::FromErrno(errno, path);
        ::close(fd);
    }
    if (!stream) {
        if (error)
            *error = failure;
        return false;
    }
    stream_ = stream;
    fd_ = fd;
    path_ = path;
    textMode_ = !(flags & FileMode::typeBinary);
    return true;
}

void StdioFile::Close()
{
    if (!stream_)
        return;
    // The members are reset before fclose, so that an error thrown below leaves the object closed
    // and the destructor does not close the stream again.
    std::FILE* stream = stream_;
    stream_ = nullptr;
    fd_ = -1;
    if (std::fclose(stream) != 0)
        ThrowLastError();
}

bool StdioFile::ReadString(std::string& line)
{
    // getline enlarges the buffer as needed and it is reused for the next line; the destructor
    // frees it.
    ssize_t length = ::getline(&lineBuffer_, &lineCapacity_, stream_);
    if (length < 0) {
        if (std::ferror(stream_))
            ThrowLastError();
        return false;
    }
    std::string_view text(lineBuffer_, static_cast<std::size_t>(length));
    // A last line without LF is returned as it is, even with a CR at its end.
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
        if (textMode_ && text.ends_with('\r'))
            text.remove_suffix(1);
    }
    line.assign(text);
    return true;
}

void StdioFile::WriteString(std::string_view text)
{
    Write(text.data(), text.size());
}

std::size_t StdioFile::Read(void* buffer, std::size_t count)
{
    char* bytes = static_cast<char*>(buffer);
    std::size_t got = std::fread(bytes, 1, count, stream_);
    // A short count alone is the end of the file, not an error.
    if (got < count && std::ferror(stream_))
        ThrowLastError();
    if (!textMode_ || got == 0)
        return got;
    // The result can be smaller than `count` before the end of the file, but never drops to 0,
    // since the last byte is always kept.
    got = CompactLineEnds(bytes, got);
    // A pair may be split by the end of the buffer: reading a CR LF with room for 2 bytes gets a
    // and CR, then takes the LF too and returns a and LF. Any other byte is put back for the next
    // read.
    if (bytes[got - 1] == '\r') {
        int next = std::getc(stream_);
        if (next == '\n')
            bytes[got - 1] = '\n';
        else if (next != EOF)
            std::ungetc(next, stream_);
    }
    return got;
}

void StdioFile::Write(const void* buffer, std::size_t count)
{
    const char* bytes = static_cast<const char*>(buffer);
    const char* end = bytes + count;
    auto put = [&](const char* from, std::size_t size) {
        if (size > 0 && std::fwrite(from, 1, size, stream_) != size)
            ThrowLastError();
    };
    if (!textMode_) {
        put(bytes, count);
        return;
    }
    // The text a LF b goes out as a, CR LF, b: 4 bytes for a `count` of 3.
    while (bytes < end) {
        const char* lineFeed = std::find(bytes, end, '\n');
        put(bytes, static_cast<std::size_t>(lineFeed - bytes));
        if (lineFeed == end)
            break;
        put("\r\n", 2);
        bytes = lineFeed + 1;
    }
}

std::uint64_t StdioFile::Seek(std::int64_t offset, SeekPosition from)
{
    // The cast relies on SeekPosition having the values of SEEK_SET, SEEK_CUR and SEEK_END.
    // Offsets count bytes of the file, so each CR counts in text mode too.
    if (::fseeko(stream_, static_cast<off_t>(offset), static_cast<int>(from)) != 0)
        ThrowLastError();
    return GetPosition();
}

std::uint64_t StdioFile::GetPosition()
{
    off_t position = ::ftello(stream_);
    if (position < 0)
        ThrowLastError();
    return static_cast<std::uint64_t>(position);
}

std::uint64_t StdioFile::GetLength()
{
    // Bytes still in the stream's buffer are not yet part of the file's length.
    FlushBuffer();
    return PosixFile::GetLength();
}

void StdioFile::SetLength(std::uint64_t length)
{
    // Otherwise buffered bytes written after the cut could lengthen the file again.
    FlushBuffer();
    PosixFile::SetLength(length);
}

void StdioFile::Flush()
{
    // First from the stream to the system, then from the system to the disk; the second step alone
    // would miss buffered bytes.
    FlushBuffer();
    PosixFile::Flush();
}

void StdioFile::FlushBuffer()
{
    if (stream_ && std::fflush(stream_) != 0)
        ThrowLastError();
}
