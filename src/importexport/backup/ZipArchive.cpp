/*
 * Unpacks a zip archive entry by entry, in the order of its directory. ReadEntryInfo gives the
 * name, the declared size and the Unix mode, from which ExtractZip chooses between folder, link
 * and file. The data of files and links runs through ReadEntryData, which hands it to a callback
 * block by block, and the ExtractionFolder creates what lands on disk. The zip handle itself holds
 * the current entry, so an entry must be finished before the move to the next.
 */
#include "importexport/backup/ZipArchive.h"

#include "importexport/backup/ExtractionFolder.h"
#include "utility/text/Charsets.h"

#include <minizip/unzip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kUtf8NameFlag = 1u << 11;
constexpr unsigned kMadeOnUnix = 3;
constexpr std::size_t kLongestLink = 4096;

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

[[noreturn]] void ZipFailure(const std::string& what, int code)
{
    throw std::runtime_error(what + " (zip error " + std::to_string(code) + ").");
}

struct ZipEntry {
    std::string name;
    std::uint64_t size = 0; // uncompressed, as the directory declares it
    unsigned mode = 0; // Unix mode bits when the archive was made on Unix, else 0
};

ZipEntry ReadEntryInfo(unzFile zip)
{
    unz_file_info64 info;
    // The first call fetches only the sizes; the second fills a name buffer of exactly that
    // length.
    int status = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (status != UNZ_OK)
        ZipFailure("Failed to read the zip archive's directory", status);
    std::string name(info.size_filename, '\0');
    status = unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), nullptr, 0,
                                     nullptr, 0);
    if (status != UNZ_OK)
        ZipFailure("Failed to read the zip archive's directory", status);
    // Such a name would end early wherever it is used as a C string.
    if (name.find('\0') != std::string::npos)
        throw std::runtime_error("The zip archive holds a name with a zero byte.");
    ZipEntry entry;
    // Names without the UTF-8 flag are in the maker's code page; valid UTF-8 is kept as it is.
    entry.name = (info.flag & kUtf8NameFlag) ? name : UndeclaredTextToUtf8(name);
    entry.size = info.uncompressed_size;
    // The high byte of the version field names the system that made the archive, and the mode is
    // the upper half of the attributes: 0x81A40000 gives 0x81A4, which is octal 100644, a regular
    // file with mode 0644.
    if ((info.version >> 8) == kMadeOnUnix)
        entry.mode = unsigned(info.external_fa >> 16);
    return entry;
}

// Reads the open entry to its end, handing each block on; the checksum is checked at the close.
template <typename Sink> void ReadEntryData(unzFile zip, const std::string& name, Sink&& sink)
{
    int status = unzOpenCurrentFile(zip);
    if (status != UNZ_OK)
        ZipFailure("Failed to open \"" + name + "\" in the zip archive", status);
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        int count = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()));
        if (count < 0) {
            unzCloseCurrentFile(zip);
            ZipFailure("Failed to read \"" + name + "\" from the zip archive", count);
        }
        // The close compares the checksum only when the entry was read to its end, so the loop
        // must not stop earlier. If the sink throws, the entry stays open until unzClose closes it
        // with the archive.
        if (count == 0)
            break;
        sink(buffer.data(), std::size_t(count));
    }
    status = unzCloseCurrentFile(zip);
    if (status != UNZ_OK)
        ZipFailure("The zip archive's copy of \"" + name + "\" is damaged", status);
}

// The descriptor is a plain number here, so each way out has to close it once.
void ExtractFile(unzFile zip, const ZipEntry& entry, ExtractionFolder& target)
{
    // A mode of 0 means that none is known, and the file gets 0644.
    int fd = target.CreateFile(entry.name, entry.mode ? entry.mode : 0644, entry.size);
    std::uint64_t left = entry.size;
    try {
        ReadEntryData(zip, entry.name, [&](const char* bytes, std::size_t size) {
            // The declared size was counted against the budget: the data may not pass it.
            if (size > left)
                throw std::runtime_error("The zip archive's copy of \"" + entry.name +
                                         "\" is larger than its size says.");
            // Counts down what may still come: of 1000 declared bytes a block of 600 leaves 400,
            // and a following block of 500 throws before any of it is written.
            left -= size;
            while (size > 0) {
                ssize_t written = write(fd, bytes, size);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    throw std::runtime_error(std::string("Failed to write an unpacked file: ") +
                                             std::strerror(errno));
                bytes += written;
                size -= std::size_t(written);
            }
        });
    } catch (...) {
        close(fd);
        throw;
    }
    // The checksum can match and the data still be less than was declared, so this is checked
    // separately.
    if (left != 0) {
        close(fd);
        throw std::runtime_error("The zip archive's copy of \"" + entry.name +
                                 "\" is shorter than its size says.");
    }
    // Some file systems report a failed write only at the close.
    if (close(fd) != 0)
        throw std::runtime_error(std::string("Failed to write an unpacked file: ") +
                                 std::strerror(errno));
}

// A zip keeps a link's target as the entry's data. The length is checked after each block, so an
// oversized entry is given up early instead of being collected whole: 4096 bytes pass, 4097 do
// not.
void ExtractLink(unzFile zip, const ZipEntry& entry, ExtractionFolder& target)
{
    std::string linkTarget;
    ReadEntryData(zip, entry.name, [&](const char* bytes, std::size_t size) {
        linkTarget.append(bytes, size);
        if (linkTarget.size() > kLongestLink)
            throw std::runtime_error("The link \"" + entry.name + "\" is too long.");
    });
    target.MakeSymlink(entry.name, linkTarget);
}

} // namespace

void ExtractZip(const fs::path& archive, ExtractionFolder& target)
{
    std::unique_ptr<void, ZipCloser> zip(unzOpen64(archive.c_str()));
    if (!zip)
        throw std::runtime_error("\"" + archive.string() + "\" is not a readable zip archive.");
    int status = unzGoToFirstFile(zip.get());
    while (status == UNZ_OK) {
        ZipEntry entry = ReadEntryInfo(zip.get());
        // Only for the test below, so that a folder named "logs\" is known by its last character
        // as "logs/" is. The ExtractionFolder gets the name unchanged.
        std::string separatorsUnified = entry.name;
        for (char& c : separatorsUnified)
            if (c == '\\')
                c = '/';
        // The trailing separator counts for archives from any system. Without it an entry with
        // mode 0 passes neither mode test and is unpacked as a file.
        if ((!separatorsUnified.empty() && separatorsUnified.back() == '/') || S_ISDIR(entry.mode))
            target.MakeDirectory(entry.name);
        else if (S_ISLNK(entry.mode))
            ExtractLink(zip.get(), entry, target);
        else
            ExtractFile(zip.get(), entry, target);
        status = unzGoToNextFile(zip.get());
    }
    // The end of the list is the one regular way out of the loop; any other status means that the
    // directory could not be read on.
    if (status != UNZ_END_OF_LIST_OF_FILE)
        ZipFailure("Failed to read the zip archive's directory", status);
}
