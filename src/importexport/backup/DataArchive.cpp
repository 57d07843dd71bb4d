#include "importexport/backup/DataArchive.h"

#include "datalayer/ColumnDescriptor.h"
#include "datalayer/TableFileHeader.h"
#include "importexport/backup/ExtractionFolder.h"
#include "importexport/backup/TarArchive.h"
#include "importexport/backup/ZipArchive.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"
#include "utility/text/AsciiCase.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kArchiveConfigName = "Zoba.cfg";
constexpr const char* kArchiveListsTableName = "LISTS.CST";

// Kept out of every archive, and never replaced by a restore either.
bool IsKeptOut(const fs::path& relative)
{
    auto first = relative.begin();
    if (first == relative.end() || std::next(first) != relative.end())
        return false;
    return *first == "Temp" || *first == "Locks";
}

void SyncFolder(const fs::path& folder)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// A kill while the archive is written leaves only "<archive>.part-XXXXXX" beside it, which the
// next backup to that path removes; the archive path holds the old file or the whole new one.
void RemoveStalePartFiles(const fs::path& archivePath)
{
    std::error_code error;
    const std::string prefix = archivePath.filename().string() + ".part-";
    for (const fs::directory_entry& entry :
         fs::directory_iterator(archivePath.parent_path(), error))
        if (entry.path().filename().string().starts_with(prefix))
            fs::remove(entry.path(), error);
}

// Whether the folder holds the configuration and the lists table, their names in any case.
void FindDataFolderFiles(const fs::path& folder, bool& config, bool& lists)
{
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        config = config || EqualsNoCaseAscii(name, kArchiveConfigName);
        lists = lists || EqualsNoCaseAscii(name, kArchiveListsTableName);
    }
}

// A folder that never had a list has no "LISTS.CST": an empty table file goes when its store
// closes, as the stores have before the backup. A restore takes only a folder with the
// configuration and the lists, so the archive carries the empty table in its place.
std::vector<AddedArchiveFile> FilesTheFolderLacks(const fs::path& folder)
{
    bool config = false, lists = false;
    FindDataFolderFiles(folder, config, lists);
    if (!config || lists)
        return {};
    return {{kArchiveListsTableName, DataLayer::TableHeaderBytes(DataLayer::currentTableVersion)}};
}

void WriteArchive(const fs::path& folder, const fs::path& archivePath)
{
    const fs::path target = fs::absolute(archivePath);
    RemoveStalePartFiles(target);
    std::string partName = target.string() + ".part-XXXXXX";
    int fd = mkostemp(partName.data(), O_CLOEXEC);
    // The folder is what a person can act on (another folder, its rights), not the part's name.
    if (fd < 0)
        throw std::runtime_error("Cannot create the archive in the folder \"" +
                                 target.parent_path().string() + "\": " + std::strerror(errno));
    const fs::path part = partName;
    try {
        const fs::path root = fs::weakly_canonical(folder);
        const fs::path leaveOutArchive = fs::weakly_canonical(target).lexically_relative(root);
        const fs::path leaveOutPart = fs::weakly_canonical(part).lexically_relative(root);
        WriteTarGz(
            folder, fd,
            [&](const fs::path& relative) {
                return IsKeptOut(relative) || relative == leaveOutArchive ||
                       relative == leaveOutPart;
            },
            FilesTheFolderLacks(folder));
        if (fsync(fd) != 0 || close(fd) != 0) {
            fd = -1;
            throw std::runtime_error("Failed to write \"" + partName +
                                     "\": " + std::strerror(errno));
        }
        fd = -1;
        WriteLog(LogLevel::Debug, "Backup > Backup - Executing MoveFile(%s, %s)", partName.c_str(),
                 target.c_str());
        if (rename(part.c_str(), target.c_str()) != 0)
            throw std::runtime_error("Failed to move the archive to \"" + target.string() +
                                     "\": " + std::strerror(errno));
        SyncFolder(target.parent_path());
    } catch (...) {
        if (fd >= 0)
            close(fd);
        std::error_code ignored;
        fs::remove(part, ignored);
        throw;
    }
}

bool IsZipArchive(const fs::path& archivePath)
{
    return EqualsNoCaseAscii(archivePath.extension().string(), ".zip");
}

} // namespace

bool CDataArchive::CompressFolderRecursively(const fs::path& folder, const fs::path& archivePath)
{
    WriteLog(LogLevel::Debug, "Backup > Backup - start");
    bool done = CallEx("CDataArchive::CompressFolderRecursively",
                       [&] { WriteArchive(folder, archivePath); });
    if (!done)
        WriteLog(LogLevel::Debug, "Backup > Backup - Failed: %s", GetLastErrorMessage().c_str());
    return done;
}

bool CDataArchive::Uncompress(const fs::path& archivePath, const fs::path& folder)
{
    return CallEx("CDataArchive::Uncompress", [&] {
        fs::create_directories(folder);
        ExtractionFolder target(folder, UnpackBudget::For(archivePath, folder));
        if (IsZipArchive(archivePath))
            ExtractZip(archivePath, target);
        else
            ExtractTarGz(archivePath, target);
    });
}

bool CDataArchive::HoldsDataFolder(const fs::path& folder)
{
    bool config = false, lists = false;
    FindDataFolderFiles(folder, config, lists);
    if (config && lists)
        return true;
    SetLastErrorText("The archive holds no data folder: \"Zoba.cfg\" or \"LISTS.CST\" is missing.");
    return false;
}

bool IsKeptOutOfArchives(const fs::path& relative)
{
    return IsKeptOut(relative);
}
