/*
 * Writes a folder tree as a gzip'd tar and unpacks such a tar again. Writing walks the folder,
 * puts the header and then the data of each kept entry into the libarchive writer, and appends the
 * files given as bytes. Unpacking takes one header after another and has the ExtractionFolder
 * create the entry; only file data is written here, through the descriptor that it returns. Gzip
 * input comes from a GunzipThread by way of a read callback, a plain tar straight from the file.
 * Failures leave as exceptions, which the owning handles clean up after.
 */
#include "importexport/backup/TarArchive.h"

#include "importexport/backup/ExtractionFolder.h"
#include "importexport/backup/GunzipThread.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlockSize = 256 * 1024;

// Frees the writer whichever way its scope is left. The result is dropped here, so WriteTarGz
// closes the archive itself first to see a failure.
struct WriterCloser {
    void operator()(archive* writer) const { archive_write_free(writer); }
};
struct ReaderCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};
struct EntryCloser {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// The reason is copied into the exception before unwinding frees the handle that holds it.
// libarchive gives null when it has recorded no error.
[[noreturn]] void ArchiveFailure(archive* handle, const std::string& what)
{
    const char* reason = archive_error_string(handle);
    throw std::runtime_error(what + ": " + (reason ? reason : "unknown error"));
}

// Sole owner of a descriptor. A negative number, as a failed open returns, may be held and is not
// closed.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now, so that a failed close (a full disk on some file systems) is seen.
    bool Close()
    {
        int fd = fd_;
        // Given up before the close, so that the destructor cannot close the same number again,
        // which may by then belong to another file.
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

// Copies the file into the entry whose header was written just before, until read gives 0. The
// buffer must not be empty: a read of no bytes also gives 0 and would end the copy at once.
void WriteFileData(archive* writer, const fs::path& path, std::vector<char>& buffer)
{
    // If the path has become a link since the lstat, O_NOFOLLOW makes the open fail instead of
    // storing the link target's data under this header.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.Get() < 0)
        throw std::runtime_error("Failed to read \"" + path.string() +
                                 "\": " + std::strerror(errno));
    for (;;) {
        ssize_t count = read(file.Get(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw std::runtime_error("Failed to read \"" + path.string() +
                                     "\": " + std::strerror(errno));
        if (count == 0)
            return;
        // The header has already fixed the entry's size, so fewer bytes taken than offered counts
        // as a failure.
        if (archive_write_data(writer, buffer.data(), std::size_t(count)) != count)
            ArchiveFailure(writer, "Failed to write the archive");
    }
}

// The status must come from lstat, or a link would be stored as what it points to. Folders and
// links consist of the header alone; only regular files have data after it.
void WriteEntry(archive* writer, const fs::path& path, const fs::path& relative,
                const struct stat& status, std::vector<char>& buffer)
{
    std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
    archive_entry_copy_stat(entry.get(), &status);
    archive_entry_copy_pathname(entry.get(), relative.generic_string().c_str());
    if (S_ISLNK(status.st_mode)) {
        std::error_code error;
        fs::path target = fs::read_symlink(path, error);
        if (error)
            throw std::runtime_error("Failed to read the link \"" + path.string() +
                                     "\": " + error.message());
        archive_entry_copy_symlink(entry.get(), target.c_str());
    }
    // Anything but ARCHIVE_OK stops the backup, so a mere warning about an entry does too.
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        ArchiveFailure(writer, "Failed to add \"" + relative.string() + "\" to the archive");
    if (S_ISREG(status.st_mode))
        WriteFileData(writer, path, buffer);
}

// There is no file on disk to take a status from, so the header's fields are set one by one. The
// size has to be known first, because tar stores it ahead of the data.
void WriteAddedFile(archive* writer, const AddedArchiveFile& file)
{
    std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
    archive_entry_copy_pathname(entry.get(), file.relative.generic_string().c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    // Readable and writable by the owner only.
    archive_entry_set_perm(entry.get(), 0600);
    archive_entry_set_size(entry.get(), la_int64_t(file.bytes.size()));
    archive_entry_set_mtime(entry.get(), time(nullptr), 0);
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK)
        ArchiveFailure(writer, "Failed to add \"" + file.relative.string() + "\" to the archive");
    if (archive_write_data(writer, file.bytes.data(), file.bytes.size()) !=
        la_ssize_t(file.bytes.size()))
        ArchiveFailure(writer, "Failed to write the archive");
}

} // namespace

void WriteTarGz(const fs::path& folder, int archiveFd, const ArchiveEntryFilter& leaveOut,
                const std::vector<AddedArchiveFile>& added)
{
    std::unique_ptr<archive, WriterCloser> writer(archive_write_new());
    // The order matters: the gzip filter must be there before its level can be set, and everything
    // must be set before the open. The 1 for the last block keeps the output from being padded to
    // a full block. Closing the archive leaves archiveFd open for the caller.
    if (archive_write_set_format_gnutar(writer.get()) != ARCHIVE_OK ||
        archive_write_add_filter_gzip(writer.get()) != ARCHIVE_OK ||
        archive_write_set_filter_option(writer.get(), "gzip", "compression-level", "1") !=
            ARCHIVE_OK ||
        archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK ||
        archive_write_open_fd(writer.get(), archiveFd) != ARCHIVE_OK)
        ArchiveFailure(writer.get(), "Failed to start the archive");

    std::vector<char> buffer(kBlockSize);
    std::error_code error;
    // The walk gives a folder before its contents, so unpacking meets parents first, and by
    // default it does not descend into links to folders. The top folder itself gets no entry.
    fs::recursive_directory_iterator walk(folder, error), end;
    if (error)
        throw std::runtime_error("Failed to read \"" + folder.string() + "\": " + error.message());
    for (; walk != end; walk.increment(error)) {
        if (error)
            throw std::runtime_error("Failed to read \"" + folder.string() +
                                     "\": " + error.message());
        const fs::path& path = walk->path();
        // With the folder "/data", the path "/data/a/b" is filtered and stored as "a/b".
        fs::path relative = path.lexically_relative(folder);
        if (leaveOut(relative)) {
            // Leaving out a folder leaves out all below it: without this the walk would still go
            // down and offer its contents one by one. is_directory follows links, hence the second
            // test.
            if (walk->is_directory(error) && !walk->is_symlink(error))
                walk.disable_recursion_pending();
            continue;
        }
        struct stat status;
        if (lstat(path.c_str(), &status) != 0)
            throw std::runtime_error("Failed to read \"" + path.string() +
                                     "\": " + std::strerror(errno));
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode))
            continue; // sockets and pipes carry no data
        WriteEntry(writer.get(), path, relative, status, buffer);
    }
    for (const AddedArchiveFile& file : added)
        WriteAddedFile(writer.get(), file);
    // Writes out the end of the tar and of the gzip stream, so a full disk may show only here.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        ArchiveFailure(writer.get(), "Failed to finish the archive");
}

namespace {

// libarchive gives null for a missing name or one it cannot convert; the empty text keeps null out
// of the std::string conversions and the folder's checks.
const char* EntryName(archive_entry* entry)
{
    const char* name = archive_entry_pathname(entry);
    return name ? name : "";
}

// A sparse entry would restore holes that the next backup reads back byte by byte, and a size
// that no data block carries: both are refused before anything is written.
void ExtractFileData(archive* reader, archive_entry* entry, ExtractionFolder& target)
{
    if (archive_entry_sparse_count(entry) > 0)
        RefuseArchiveEntry(EntryName(entry),
                           "is a sparse file, which no backup of a data folder holds");
    // Checked while still signed: a negative size cast to std::uint64_t would become a huge one.
    const la_int64_t declared = archive_entry_size(entry);
    if (declared < 0)
        RefuseArchiveEntry(EntryName(entry), "has no size");
    FileDescriptor file(target.CreateFile(EntryName(entry), archive_entry_perm(entry),
                                          std::uint64_t(declared)));
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    la_int64_t end = 0; // the data written so far runs without a gap up to here
    for (;;) {
        int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's codes fall as things get worse: OK is 0, WARN -20, FAILED -25 and FATAL
        // -30. A warning is thus let through, and the two below it stop the unpacking.
        if (status < ARCHIVE_WARN)
            ArchiveFailure(reader, "Failed to read the archive");
        // Blocks must follow each other exactly and stay within the size. With 1000 declared and
        // 600 written, the next block must start at 600 and hold at most 400 bytes; one of 500 is
        // refused before any of it is written.
        if (offset != end || size > std::uint64_t(declared - end))
            RefuseArchiveEntry(EntryName(entry), "holds other data than its size says");
        end += la_int64_t(size);
        const char* bytes = static_cast<const char*>(block);
        // pwrite may take only part of the block, so the pointer, the rest and the offset move on
        // together.
        while (size > 0) {
            ssize_t written = pwrite(file.Get(), bytes, size, offset);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw std::runtime_error(std::string("Failed to write an unpacked file: ") +
                                         std::strerror(errno));
            bytes += written;
            size -= std::size_t(written);
            offset += written;
        }
    }
    // An entry whose data ends short of its size is damaged: it would restore as a hole.
    if (end < declared)
        RefuseArchiveEntry(EntryName(entry), "is shorter than its size says");
    if (!file.Close())
        throw std::runtime_error(std::string("Failed to write an unpacked file: ") +
                                 std::strerror(errno));
}

void ExtractEntry(archive* reader, archive_entry* entry, ExtractionFolder& target)
{
    const char* name = EntryName(entry);
    // Asked before the type, since a hard link's entry can carry the type of a regular file and
    // would then be unpacked as a file of its own.
    if (const char* linked = archive_entry_hardlink(entry)) {
        target.MakeHardLink(name, linked);
        return;
    }
    switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
        target.MakeDirectory(name);
        break;
    case AE_IFREG:
        ExtractFileData(reader, entry, target);
        break;
    case AE_IFLNK: {
        const char* linkTarget = archive_entry_symlink(entry);
        target.MakeSymlink(name, linkTarget ? linkTarget : "");
        break;
    }
    default:
        RefuseArchiveEntry(name, "is neither a file, a folder nor a link");
    }
}

} // namespace

namespace {

// The reader's side of GunzipThread: libarchive reads the inflated tar stream through it.
struct InflatedSource {
    GunzipThread gunzip;
    std::vector<char> piece;
    std::string error;

    explicit InflatedSource(const fs::path& file) : gunzip(file) {}

    // Called by libarchive whenever it needs more input: 0 means the end and -1 a failure, so an
    // empty piece would read as the end. The piece stays in the source because libarchive uses the
    // bytes until the next call. Exceptions are turned into an error code, as they must not pass
    // through C code.
    static la_ssize_t Read(archive* reader, void* client, const void** buffer)
    {
        auto* source = static_cast<InflatedSource*>(client);
        try {
            if (!source->gunzip.Next(source->piece))
                return 0;
        } catch (const std::exception& failure) {
            archive_set_error(reader, EIO, "%s", failure.what());
            return -1;
        }
        *buffer = source->piece.data();
        return la_ssize_t(source->piece.size());
    }
};

// The entry belongs to the reader and is reused for the next header, so it is neither freed nor
// kept here. Data that ExtractEntry left unread is skipped by the next header call.
void ExtractEntries(archive* reader, ExtractionFolder& target)
{
    archive_entry* entry = nullptr;
    for (;;) {
        int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            ArchiveFailure(reader, "Failed to read the archive");
        ExtractEntry(reader, entry, target);
    }
}

} // namespace

void ExtractTarGz(const fs::path& archivePath, ExtractionFolder& target)
{
    std::unique_ptr<archive, ReaderCloser> reader(archive_read_new());
    // Only tar formats are enabled and no decompression filter, so libarchive must be given bytes
    // that are already inflated.
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    if (GunzipThread::IsGzipFile(archivePath)) {
        // Declared before the reader's close, which may still read from it.
        InflatedSource source(archivePath);
        // The handle moves into this block because locals are destroyed in reverse order: the
        // archive is freed first, then the source. Left in the outer variable, it would outlive
        // the source it reads from.
        std::unique_ptr<archive, ReaderCloser> inflated(reader.release());
        if (archive_read_open(inflated.get(), &source, nullptr, &InflatedSource::Read, nullptr) !=
            ARCHIVE_OK)
            ArchiveFailure(inflated.get(), "Failed to read the archive");
        ExtractEntries(inflated.get(), target);
        return;
    }
    // A tar without compression, whatever its name says.
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), kBlockSize) != ARCHIVE_OK)
        ArchiveFailure(reader.get(), "Failed to open the archive \"" + archivePath.string() + "\"");
    ExtractEntries(reader.get(), target);
}
