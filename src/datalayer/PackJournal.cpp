/*
 * Saves the tail of a table file and, on request, its free-block file in a checksummed journal,
 * and copies them back when such a journal is found again. WritePackJournal has to run before the
 * first change to the table and FinishPack after the last; RollBackPack undoes whatever happened
 * in between. CopyBytes moves the data both ways and feeds the checksum as it goes, so a journal
 * is written and verified by the same loop. A process-wide list of file identities, guarded by one
 * mutex, lets RollBackInterruptedPack leave the journal of a running pack alone.
 */
#include "datalayer/PackJournal.h"

#include "datalayer/DataFile.h"
#include "datalayer/TableChangeEpoch.h"
#include "datalayer/TableCopyCommit.h"
#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace DataLayer {

namespace {

// Layout: packMagic, int64 table length, int64 offset of the saved part, int64 length of the saved
// free-block file (-1: none saved), uint64 checksum of those three and the payload; then the
// table's bytes from the offset to its end, then the free-block file.
constexpr char packMagic[16] = "Pursuivo.Pack.1";
constexpr std::int64_t fieldsAt = sizeof packMagic;
// 16 bytes of magic (15 characters and the terminating zero) and four 8-byte fields make 48; the
// saved table bytes start right there.
constexpr std::int64_t headerBytes = fieldsAt + 4 * 8;
constexpr std::int64_t chunkBytes = 256 * 1024;

struct JournalHeader {
    std::int64_t tableLength = 0;
    std::int64_t from = 0;
    std::int64_t freeLength = -1;
    std::uint64_t checksum = 0;

    // With a table length of 1000, an offset of 600 and a free-block file of 80 bytes this is 480.
    // A free length of -1 counts as 0, which gives 400.
    std::int64_t PayloadBytes() const { return tableLength - from + std::max<std::int64_t>(freeLength, 0); }
};

// FNV-1a: enough to tell a torn or altered journal from a whole one.
class Checksum {
public:
    void Add(const char* bytes, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            value_ ^= static_cast<unsigned char>(bytes[i]);
            value_ *= 1099511628211ULL;
        }
    }
    // Covers the three fields but not the checksum itself. FNV-1a depends on order, so writer and
    // reader must both add the header before the payload.
    void Add(const JournalHeader& header)
    {
        for (std::int64_t field : {header.tableLength, header.from, header.freeLength}) {
            char bytes[8];
            std::memcpy(bytes, &field, sizeof bytes);
            Add(bytes, sizeof bytes);
        }
    }
    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 14695981039346656037ULL;
};

// Writes the lowest byte first whatever the machine's own order. Passing the value as unsigned
// lets the -1 of a missing free-block file survive the round trip through LoadUInt64.
void StoreInt64(char* bytes, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t LoadUInt64(const char* bytes)
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

std::string HeaderBytes(const JournalHeader& header)
{
    std::string bytes(static_cast<std::size_t>(headerBytes), '\0');
    std::memcpy(bytes.data(), packMagic, sizeof packMagic);
    StoreInt64(bytes.data() + fieldsAt, static_cast<std::uint64_t>(header.tableLength));
    StoreInt64(bytes.data() + fieldsAt + 8, static_cast<std::uint64_t>(header.from));
    StoreInt64(bytes.data() + fieldsAt + 16, static_cast<std::uint64_t>(header.freeLength));
    StoreInt64(bytes.data() + fieldsAt + 24, header.checksum);
    return bytes;
}

// A read that ends early at the end of the file sets no errno, so EIO stands in for it. Callers
// clear errno before reading, or an older error would be reported.
[[noreturn]] void ThrowReadError(const DataFile& file)
{
    ThrowZqkException("Cannot read the file \"" + file.GetPath().string() + "\".",
                      errno ? errno : EIO);
}

// Copies `count` bytes between two files in chunks, adding them to the checksum when given.
void CopyBytes(const DataFile& from, std::int64_t fromOffset, DataFile* to, std::int64_t toOffset,
               std::int64_t count, Checksum* checksum)
{
    // The buffer is never larger than one chunk, and never empty even when there is nothing to
    // copy.
    std::vector<char> buffer(static_cast<std::size_t>(std::min(std::max<std::int64_t>(count, 1), chunkBytes)));
    // 600 KiB go through as pieces of 256, 256 and 88 KiB; a count of 0 copies nothing.
    for (std::int64_t done = 0; done < count;) {
        auto piece = static_cast<std::size_t>(std::min(count - done, chunkBytes));
        errno = 0;
        // A short read is an error too: accepting it would put stale buffer bytes into the journal
        // or the table.
        if (from.ReadAt(fromOffset + done, buffer.data(), piece) != piece)
            ThrowReadError(from);
        if (checksum)
            checksum->Add(buffer.data(), piece);
        if (to)
            to->WriteAt(toOffset + done, buffer.data(), piece);
        done += static_cast<std::int64_t>(piece);
    }
}

void OpenOrThrow(DataFile& file, const std::filesystem::path& path, bool readOnly, bool create)
{
    if (!file.Open(path, readOnly, create)) {
        // Kept at once, because building the message may change errno.
        int error = errno;
        ThrowZqkException("Cannot open the file \"" + path.string() + "\".", error);
    }
}

void RemoveOrThrow(const std::filesystem::path& path)
{
    // A file that is already gone is as good as removed, so callers need not test for it first.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        int error = errno;
        ThrowZqkException("Cannot remove the file \"" + path.string() + "\".", error);
    }
}

void SyncFolderOf(const std::filesystem::path& path)
{
    // A bare file name has no parent path and lies in the current folder. The folder is flushed
    // because a rename or removal is an entry in it, not in the file.
    auto folder = path.parent_path();
    SyncPath(folder.empty() ? std::filesystem::path(".") : folder);
}

JournalHeader ReadJournalHeader(const DataFile& journal, const std::filesystem::path& table)
{
    char bytes[headerBytes];
    errno = 0;
    std::size_t got = journal.ReadAt(0, bytes, sizeof bytes);
    JournalHeader header;
    header.tableLength = static_cast<std::int64_t>(LoadUInt64(bytes + fieldsAt));
    header.from = static_cast<std::int64_t>(LoadUInt64(bytes + fieldsAt + 8));
    header.freeLength = static_cast<std::int64_t>(LoadUInt64(bytes + fieldsAt + 16));
    header.checksum = LoadUInt64(bytes + fieldsAt + 24);
    // The bounds come before the checksum: they keep the payload length from being negative, and
    // the exact file length shows that all of it is there to be read.
    bool sound = got == sizeof bytes && std::memcmp(bytes, packMagic, sizeof packMagic) == 0 &&
                 header.from >= 0 && header.tableLength >= header.from &&
                 header.freeLength >= -1 &&
                 journal.GetLength() == headerBytes + header.PayloadBytes();
    if (sound) {
        Checksum checksum;
        checksum.Add(header);
        // Without a destination the payload is only read and summed.
        CopyBytes(journal, headerBytes, nullptr, 0, header.PayloadBytes(), &checksum);
        sound = checksum.Value() == header.checksum;
    }
    if (!sound)
        ThrowZqkException("The journal \"" + journal.GetPath().string() +
                              "\" of an interrupted pack of the table \"" + table.string() +
                              "\" is damaged; the table stays as it is until the journal is "
                              "removed by hand.",
                          0);
    return header;
}

// The files (device, inode) whose pack is under way in this process, once per pack.
std::mutex underWayMutex;
// A list that may hold the same pair twice, so that each PackUnderWay takes out one entry and
// leaves another's in place.
std::vector<std::pair<std::uint64_t, std::uint64_t>> underWay;

// Device and inode name the file itself, so two different paths to one table give the same
// identity.
bool IdentityOf(const std::filesystem::path& path, std::uint64_t& device, std::uint64_t& inode)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return false;
    device = static_cast<std::uint64_t>(status.st_dev);
    inode = static_cast<std::uint64_t>(status.st_ino);
    return true;
}

bool IsPackUnderWay(const std::filesystem::path& table)
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    if (!IdentityOf(table, device, inode))
        return false;
    std::lock_guard lock(underWayMutex);
    return std::find(underWay.begin(), underWay.end(), std::pair{device, inode}) != underWay.end();
}

} // namespace

PackUnderWay::PackUnderWay(const std::filesystem::path& table)
{
    // The identity is taken once and kept, so the destructor finds its entry without looking at
    // the path again. When the table cannot be looked up, nothing is listed and the destructor
    // does nothing.
    listed_ = IdentityOf(table, device_, inode_);
    if (!listed_)
        return;
    std::lock_guard lock(underWayMutex);
    underWay.emplace_back(device_, inode_);
}

PackUnderWay::~PackUnderWay()
{
    if (!listed_)
        return;
    std::lock_guard lock(underWayMutex);
    auto entry = std::find(underWay.begin(), underWay.end(), std::pair{device_, inode_});
    if (entry != underWay.end())
        underWay.erase(entry);
}

std::filesystem::path PackJournalPath(const std::filesystem::path& table)
{
    return WithSuffix(table, ".pack");
}

// A kill -9 while the temporary file is written leaves only that file, which the next pack
// removes; the journal itself appears by the rename, complete and flushed.
void WritePackJournal(const DataFile& table, std::int64_t from, bool withFreeBlocks)
{
    const auto& tablePath = table.GetPath();
    auto journalPath = PackJournalPath(tablePath);
    auto temporary = WithSuffix(journalPath, ".tmp");
    // Remains of an earlier attempt have to go first, since O_EXCL below refuses a file that
    // exists.
    RemoveOrThrow(temporary);
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        int error = errno;
        ThrowZqkException("Cannot create the file \"" + temporary.string() + "\".", error);
    }
    close(fd);
    try {
        DataFile journal;
        OpenOrThrow(journal, temporary, false, false);
        JournalHeader header;
        header.tableLength = table.GetLength();
        // An offset past the end becomes the table length, which saves an empty region.
        header.from = std::clamp<std::int64_t>(from, 0, header.tableLength);
        DataFile freeBlocks;
        if (withFreeBlocks) {
            OpenOrThrow(freeBlocks, FreeBlockPath(tablePath), true, false);
            header.freeLength = freeBlocks.GetLength();
        }
        Checksum checksum;
        checksum.Add(header);
        std::int64_t regionBytes = header.tableLength - header.from;
        CopyBytes(table, header.from, &journal, headerBytes, regionBytes, &checksum);
        if (withFreeBlocks)
            CopyBytes(freeBlocks, 0, &journal, headerBytes + regionBytes, header.freeLength,
                      &checksum);
        // The checksum is known only after the payload has been copied, so the header is written
        // last, into the 48 bytes left free at the front.
        header.checksum = checksum.Value();
        std::string headerText = HeaderBytes(header);
        journal.WriteAt(0, headerText.data(), headerText.size());
        // Flushed before the rename; otherwise the final name could stand for incomplete contents
        // after a power loss.
        journal.Sync();
    } catch (...) {
        unlink(temporary.c_str());
        throw;
    }
    if (std::rename(temporary.c_str(), journalPath.c_str()) != 0) {
        int error = errno;
        unlink(temporary.c_str());
        ThrowZqkException("Cannot create the file \"" + journalPath.string() + "\".", error);
    }
    SyncFolderOf(journalPath);
}

void FinishPack(DataFile& table, bool withFreeBlocks)
{
    // The packed bytes must be on disk before the journal goes, or a power loss could leave a
    // half-packed table with nothing to restore it from.
    table.Sync();
    if (withFreeBlocks)
        SyncPath(FreeBlockPath(table.GetPath()));
    auto journalPath = PackJournalPath(table.GetPath());
    RemoveOrThrow(journalPath);
    SyncFolderOf(journalPath);
}

// Each step rewrites bytes from the journal, which stays until both files are whole again, so a
// kill -9 during the roll-back is followed by the same roll-back at the next open.
void RollBackPack(const std::filesystem::path& table)
{
    auto journalPath = PackJournalPath(table);
    unlink(WithSuffix(journalPath, ".tmp").c_str()); // a journal that was never finished
    std::error_code missing;
    if (!std::filesystem::exists(std::filesystem::symlink_status(journalPath, missing)))
        return; // the usual case: no pack was interrupted
    DataFile journal;
    OpenOrThrow(journal, journalPath, true, false);
    // Verifies the whole journal and throws if it is damaged, before a single byte of the table is
    // touched.
    JournalHeader header = ReadJournalHeader(journal, table);
    std::int64_t regionBytes = header.tableLength - header.from;
    {
        DataFile tableFile;
        OpenOrThrow(tableFile, table, false, false);
        CopyBytes(journal, headerBytes, &tableFile, header.from, regionBytes, nullptr);
        // The pack may have shortened the file. With length 1000 and offset 600, bytes 600 to 999
        // are written back and the length is set to 1000 again.
        tableFile.SetLength(header.tableLength);
        tableFile.Sync();
    }
    // -1 means the pack saved no free-block file, so that file is left alone; 0 means it was empty
    // and is emptied again.
    if (header.freeLength >= 0) {
        DataFile freeBlocks;
        OpenOrThrow(freeBlocks, FreeBlockPath(table), false, true);
        CopyBytes(journal, headerBytes + regionBytes, &freeBlocks, 0, header.freeLength, nullptr);
        freeBlocks.SetLength(header.freeLength);
        freeBlocks.Sync();
    }
    journal.Close();
    RemoveOrThrow(journalPath);
    SyncFolderOf(journalPath);
    // The bytes changed without a record write being counted, so windows filled before the
    // roll-back (RecordWindow) must be made stale.
    AdvanceTableEpoch();
}

bool RollBackInterruptedPack(const std::filesystem::path& table)
{
    auto journalPath = PackJournalPath(table);
    struct stat status {};
    // Remembered now because the roll-back removes the file. A lone temporary journal is cleaned
    // up as well but gives false, since no table bytes were put back.
    bool journal = stat(journalPath.c_str(), &status) == 0;
    if (!journal && stat(WithSuffix(journalPath, ".tmp").c_str(), &status) != 0)
        return false; // the usual case: one or two look-ups, nothing to undo
    // Asked only once a file was found, so the usual open takes no lock. It protects the temporary
    // file of a running pack as well as its finished journal.
    if (IsPackUnderWay(table))
        return false;
    RollBackPack(table);
    return journal;
}

} // namespace DataLayer
