#include "upgrade/OlderConfigurationImport.h"

#include "upgrade/UpgradeSourceCheck.h"
#include "utility/files/FolderCopy.h"
#include "utility/runtime/MessageBox.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Upgrade {

namespace {

constexpr int currentMajorVersion = 4;

std::filesystem::path WithoutTrailingSeparator(const std::filesystem::path& folder)
{
    return folder.has_filename() ? folder : folder.parent_path();
}

// The runtime lock files of the older program mean nothing to this one.
bool IsTakenOver(const std::filesystem::path& entry)
{
    return entry.filename() != "Locks";
}

} // namespace

bool IsOlderConfigurationFolder(const std::filesystem::path& folder)
{
    return !folder.empty() && std::filesystem::is_directory(folder) &&
           std::filesystem::exists(folder / "Zoba.cfg") &&
           std::filesystem::exists(folder / "LISTS.CST");
}

std::vector<std::filesystem::path>
GetOlderConfigurationFolders(const std::filesystem::path& dataFolder)
{
    const std::filesystem::path maker =
        WithoutTrailingSeparator(dataFolder).parent_path().parent_path();
    std::vector<std::filesystem::path> folders = {maker / "Pursuivex" / "3"};
    for (int major = 4; major < currentMajorVersion; ++major)
        folders.push_back(maker / "Pursuivo" / std::to_string(major));
    return folders;
}

std::filesystem::path FindOlderConfiguration(const std::filesystem::path& dataFolder)
{
    for (const std::filesystem::path& folder : GetOlderConfigurationFolders(dataFolder))
        if (IsOlderConfigurationFolder(folder))
            return folder;
    return {};
}

bool AskImportOlderConfiguration(const std::filesystem::path&, QWidget* owner)
{
    return ShowMessageWithContent(
               owner, "Import older configuration?",
               "Configuration created an older version of this product has been detected.",
               MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void ImportOlderConfiguration(const std::filesystem::path& olderFolder,
                              const std::filesystem::path& dataFolder)
{
    const std::filesystem::path target = WithoutTrailingSeparator(dataFolder);
    if (IsOlderConfigurationFolder(target))
        throw std::runtime_error("The data folder \"" + target.string() +
                                 "\" holds a configuration already; it is not replaced.");
    std::filesystem::path staging = target;
    staging += ".import";
    std::filesystem::remove_all(staging);
    std::filesystem::create_directories(staging);
    CopyFolderRecursively(olderFolder, staging);
    std::filesystem::create_directories(target);
    // The two files that make the folder a configuration go last: a move that fails part-way
    // leaves a folder that is still offered the import again.
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(staging))
        if (IsTakenOver(entry.path()))
            entries.push_back(entry.path());
    std::stable_partition(entries.begin(), entries.end(), [](const std::filesystem::path& entry) {
        return entry.filename() != "Zoba.cfg" && entry.filename() != "LISTS.CST";
    });
    for (const std::filesystem::path& entry : entries) {
        const std::filesystem::path destination = target / entry.filename();
        std::filesystem::remove_all(destination);
        std::filesystem::rename(entry, destination);
    }
    std::filesystem::remove_all(staging);
}

void ImportReadableOlderConfiguration(const std::filesystem::path& olderFolder,
                                      const std::filesystem::path& dataFolder)
{
    const std::vector<std::string> damage = FindDamagedUpgradeSources(olderFolder);
    if (!damage.empty()) {
        std::string text =
            "The data of the older version in \"" + olderFolder.string() + "\" is not imported.";
        for (const std::string& file : damage)
            text += " " + file;
        throw std::runtime_error(text);
    }
    ImportOlderConfiguration(olderFolder, dataFolder);
}

} // namespace Upgrade
