#include "app/BackupRestoreService.h"

#include "engine/EngineRegistry.h"
#include "importexport/backup/EngineStoresArchiveView.h"
#include "importexport/backup/MainLoop.h"

BackupRestoreService::BackupRestoreService(std::shared_ptr<IConfigurationUpgrade> upgrade)
    : upgrade_(upgrade ? std::move(upgrade) : std::make_shared<NoConfigurationUpgrade>())
{
}

bool BackupRestoreService::Backup(const std::filesystem::path& archive, QWidget* owner)
{
    CMainLoop mainLoop;
    EngineStoresArchiveView view(owner, nullptr);
    return CDataArchiveBackupBuilder::Run(EngineRegistry::Instance().GetDataFolder(), archive,
                                          mainLoop, view);
}

bool BackupRestoreService::Restore(const std::filesystem::path& archive, QWidget* owner)
{
    CMainLoop mainLoop;
    EngineStoresArchiveView view(owner, [upgrade = upgrade_, owner] {
        upgrade->UpgradeSchemaWithGui(owner);
    });
    return CDataArchiveRestoreBuilder::Run(archive, EngineRegistry::Instance().GetDataFolder(),
                                           mainLoop, view);
}
