/*
 * Applies the upgrade and import functions to the data folder of the running application. An
 * import takes two calls: ImportOlderConfiguration prepares the staged configuration, and
 * TakeImportedConfiguration moves it in, upgrades it when it is behind and then releases the
 * staged object, whether or not the import was kept.
 */
#include "upgrade/ConfigurationUpgrade.h"

#include "engine/EngineRegistry.h"
#include "importexport/backup/EngineStoresArchiveView.h"
#include "upgrade/EngineUpgradeEnvironment.h"
#include "utility/runtime/LastError.h"

#include <stdexcept>

namespace Upgrade {

CConfigurationUpgrade::CConfigurationUpgrade(ShowNotesFile showNotes)
    : showNotes_(std::move(showNotes))
{
}

std::filesystem::path CConfigurationUpgrade::FindOlderConfiguration()
{
    return Upgrade::FindOlderConfiguration(EngineRegistry::Instance().GetDataFolder());
}

bool CConfigurationUpgrade::IsOlderConfigurationFolder(const std::filesystem::path& folder)
{
    // The qualifier picks the free function; the bare name would find this member again and
    // recurse without end.
    return Upgrade::IsOlderConfigurationFolder(folder);
}

bool CConfigurationUpgrade::AskImportOlderConfiguration(const std::filesystem::path& olderFolder,
                                                        QWidget* owner)
{
    return Upgrade::AskImportOlderConfiguration(olderFolder, owner);
}

void CConfigurationUpgrade::ImportOlderConfiguration(const std::filesystem::path& olderFolder)
{
    // The earlier staged import is released first, so two never exist at once for the same data
    // folder.
    staged_.reset();
    staged_ = std::make_unique<StagedOlderConfiguration>(
        olderFolder, EngineRegistry::Instance().GetDataFolder());
}

// The notes are shown once the data folder is settled: an import that is not kept takes its
// notes away with it, so they are put back beside the data as it was.
bool CConfigurationUpgrade::TakeImportedConfiguration(QWidget* owner)
{
    if (!staged_)
        return false;
    std::filesystem::path notes;
    EngineStoresArchiveView view(owner, [this, owner, &notes] {
        // An upgrade that returns false is passed on as an exception carrying the last error text.
        if (!IsUpToDate() &&
            !Upgrade::UpgradeSchemaWithGui(owner, MakeEngineUpgradeEnvironment(),
                                           [&notes](const std::filesystem::path& file) {
                                               notes = file;
                                           }))
            throw std::runtime_error(GetLastErrorMessage());
    });
    const bool kept = staged_->MoveIn(view);
    // Read at once, since copying, releasing the staged import and showing the notes may set
    // another error; it is put back before returning.
    const std::string reason = kept ? std::string() : GetLastErrorMessage();
    if (!kept && !notes.empty()) {
        std::error_code lost;
        // This has to happen before staged_ is reset, as the staging folder is asked from it. A
        // failed copy does not change the result.
        std::filesystem::copy_file(staged_->StagingFolder() / notes.filename(), notes,
                                   std::filesystem::copy_options::overwrite_existing, lost);
    }
    staged_.reset();
    if (!notes.empty() && showNotes_)
        showNotes_(notes);
    if (!kept)
        SetLastErrorText(reason);
    return kept;
}

bool CConfigurationUpgrade::IsUpToDate()
{
    // Marking comes first, so the check below already sees it.
    MarkNewDataFolderCurrent();
    return Upgrade::IsUpToDate(MakeEngineUpgradeEnvironment());
}

bool CConfigurationUpgrade::UpgradeSchemaWithGui(QWidget* owner)
{
    return Upgrade::UpgradeSchemaWithGui(owner, MakeEngineUpgradeEnvironment(), showNotes_);
}

} // namespace Upgrade
