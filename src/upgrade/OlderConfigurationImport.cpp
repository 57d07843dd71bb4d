/*
 * Finds the data folder of an older major version by its place relative to the current one, asks
 * the user, and brings a copy of it in. The constructor of the staged copy does the checks and the
 * copying next to the data folder; MoveIn then hands both folders to the swap, which also drives
 * the view. The older folder is only a source for the copy.
 */
#include "upgrade/OlderConfigurationImport.h"

#include "importexport/backup/DataArchiveBuilders.h"
#include "upgrade/UpgradeSourceCheck.h"
#include "utility/files/FolderCopy.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/MessageBox.h"

#include <stdexcept>
#include <string>

namespace Upgrade {

namespace {

constexpr int currentMajorVersion = 4;

// A path that ends in a separator has an empty file name, and its parent is the same folder
// without the separator: "Pursuivo/4/" gives "Pursuivo/4". The parent steps and the ".import"
// suffix below rely on this form.
std::filesystem::path WithoutTrailingSeparator(const std::filesystem::path& folder)
{
    return folder.has_filename() ? folder : folder.parent_path();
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
    // Two levels up from ".../Quellan/Pursuivo/4" is ".../Quellan", under which the folders of
    // both products lie.
    const std::filesystem::path maker =
        WithoutTrailingSeparator(dataFolder).parent_path().parent_path();
    std::vector<std::filesystem::path> folders = {maker / "Pursuivex" / "3"};
    // With a current version of 4 this adds nothing; with 5 it would add "Pursuivo/4".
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

StagedOlderConfiguration::StagedOlderConfiguration(const std::filesystem::path& olderFolder,
                                                   const std::filesystem::path& dataFolder)
    : dataFolder_(WithoutTrailingSeparator(dataFolder))
{
    if (IsOlderConfigurationFolder(dataFolder_))
        throw std::runtime_error("The data folder \"" + dataFolder_.string() +
                                 "\" holds a configuration already; it is not replaced.");
    const std::vector<std::string> damage = FindDamagedUpgradeSources(olderFolder);
    if (!damage.empty()) {
        std::string text =
            "The data of the older version in \"" + olderFolder.string() + "\" is not imported.";
        for (const std::string& file : damage)
            text += " " + file;
        throw std::runtime_error(text);
    }
    // Appending to the path adds no separator, so ".../Pursuivo/4" becomes its sibling
    // ".../Pursuivo/4.import".
    std::filesystem::path staging = dataFolder_;
    staging += ".import";
    // Files left by an interrupted import would otherwise mix with the new copy.
    std::filesystem::remove_all(staging);
    try {
        std::filesystem::create_directories(staging);
        CopyFolderRecursively(olderFolder, staging);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the partial copy
        // is removed here. The error code keeps a failed removal from replacing the exception that
        // is passed on.
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
        throw;
    }
    staging_ = staging;
}

StagedOlderConfiguration::~StagedOlderConfiguration()
{
    std::error_code ignored;
    if (!staging_.empty())
        std::filesystem::remove_all(staging_, ignored);
}

bool StagedOlderConfiguration::MoveIn(IDataArchiveRestoreView& view)
{
    // The data folder may not exist yet, as the constructor does not create it.
    std::filesystem::create_directories(dataFolder_);
    return SwapInAndReopen(dataFolder_, staging_, view, "The import of an older version's data");
}

namespace {

// Stores to close and reopen and data to upgrade: none.
class NoStoresView : public IDataArchiveRestoreView {
public:
    void ShowStep(const std::string&) override {}
    void EndStep() override {}
    void ReleaseDataFolder() override {}
    void ReloadDataFolder() override {}
    void UpgradeRestoredData() override {}
};

} // namespace

void ImportOlderConfiguration(const std::filesystem::path& olderFolder,
                              const std::filesystem::path& dataFolder)
{
    StagedOlderConfiguration staged(olderFolder, dataFolder);
    NoStoresView view;
    // MoveIn reports failure by its result and the last error; callers of this function get an
    // exception instead.
    if (!staged.MoveIn(view))
        throw std::runtime_error(GetLastErrorMessage());
}

} // namespace Upgrade
