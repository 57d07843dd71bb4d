#include "app/BackupRestoreService.h"

#include "engine/EngineRegistry.h"
#include "importexport/backup/EngineStoresArchiveView.h"
#include "importexport/backup/MainLoop.h"
#include "utility/runtime/LastError.h"

#include <stdexcept>

namespace {

// Runs a builder; an exception it lets out becomes the last error, as its own failures do.
template <typename Run>
bool WithErrorAsText(const char* what, Run run)
{
    try {
        return run();
    } catch (const std::exception& error) {
        SetLastErrorText(error.what());
    } catch (...) {
        SetLastErrorText(std::string(what) + " stopped at an error of no known kind.");
    }
    return false;
}

} // namespace

BackupRestoreService::BackupRestoreService(std::shared_ptr<IConfigurationUpgrade> upgrade)
    : upgrade_(upgrade ? std::move(upgrade) : std::make_shared<NoConfigurationUpgrade>())
{
}

bool BackupRestoreService::Backup(const std::filesystem::path& archive, QWidget* owner)
{
    return WithErrorAsText("The backup", [&] {
        CMainLoop mainLoop;
        EngineStoresArchiveView view(owner, nullptr);
        return CDataArchiveBackupBuilder::Run(EngineRegistry::Instance().GetDataFolder(), archive,
                                              mainLoop, view);
    });
}

// The restored data must reach the current schema before anything opens it: a failed upgrade
// throws, and the builder then puts the data as it was back in place.
bool BackupRestoreService::Restore(const std::filesystem::path& archive, QWidget* owner)
{
    return WithErrorAsText("The restore", [&] {
        CMainLoop mainLoop;
        EngineStoresArchiveView view(owner, [upgrade = upgrade_, owner] {
            if (!upgrade->UpgradeSchemaWithGui(owner))
                throw std::runtime_error(
                    "The restored data could not be brought up to this version of Pursuivo (" +
                    GetLastErrorMessage() + "), so the data as it was before the restore is back.");
        });
        return CDataArchiveRestoreBuilder::Run(archive, EngineRegistry::Instance().GetDataFolder(),
                                               mainLoop, view);
    });
}
