// The data folder of an older major version of the product, found beside the current one under
// the maker's folder and copied into the current data folder on the user's word.
#pragma once

#include <filesystem>
#include <vector>

class IDataArchiveRestoreView;
class QWidget;

namespace Upgrade {

// Not empty, an existing folder, holding the main configuration file and the lists table.
bool IsOlderConfigurationFolder(const std::filesystem::path& folder);

// The folders an older version kept its data in, oldest product first, for the data folder
// ".../Quellan/Pursuivo/4".
std::vector<std::filesystem::path>
GetOlderConfigurationFolders(const std::filesystem::path& dataFolder);
// The first of them that holds a configuration; empty when none does.
std::filesystem::path FindOlderConfiguration(const std::filesystem::path& dataFolder);

bool AskImportOlderConfiguration(const std::filesystem::path& olderFolder, QWidget* owner);

// A copy of an older version's data folder staged beside the data folder as
// "<data folder>.import", and its move into the data folder as one unit with the upgrade of what
// it brings: the import is kept only once its data reaches the current schema, so a folder the
// upgrade cannot finish leaves the data folder as it was, and the next start offers the import
// again. The older folder itself is only read.
//
// What a kill -9 leaves: while staging, a partial "<data folder>.import" and the data folder as it
// was (the next import removes the partial copy first); once the move has begun, the folders of a
// swap (DataFolderSwap.h), which the next start's recovery turns back into the data folder as it
// was before the import.
class StagedOlderConfiguration {
public:
    // Refuses with std::runtime_error, before anything is copied, a data folder that holds a
    // configuration already and an older folder holding a file that the upgrade could not read
    // (UpgradeSourceCheck.h), naming that file; then copies the older folder. A copy that fails
    // part way throws too. The data folder is not touched. Any thread.
    StagedOlderConfiguration(const std::filesystem::path& olderFolder,
                             const std::filesystem::path& dataFolder);
    // Removes what is left of the staged copy.
    ~StagedOlderConfiguration();
    StagedOlderConfiguration(const StagedOlderConfiguration&) = delete;
    StagedOlderConfiguration& operator=(const StagedOlderConfiguration&) = delete;

    // Puts the staged entries in place of the data folder's own (the running program's "Locks"
    // and "Temp" stay, the older program's are not taken), lets the view upgrade them and reopen
    // the stores, and keeps them. When any of that fails the data folder is put back as it was,
    // and false is returned with the reason as the last error. Once only.
    bool MoveIn(IDataArchiveRestoreView& view);

    // Where the entries that did not stay wait until the object goes.
    const std::filesystem::path& StagingFolder() const { return staging_; }

private:
    std::filesystem::path dataFolder_;
    std::filesystem::path staging_;
};

// The import with nothing to upgrade and no stores to close: staged and moved in; throws as the
// staging does, and std::runtime_error when the move failed.
void ImportOlderConfiguration(const std::filesystem::path& olderFolder,
                              const std::filesystem::path& dataFolder);

} // namespace Upgrade
