#include "upgrade/ConfigurationUpgrade.h"

#include "engine/EngineRegistry.h"
#include "upgrade/EngineUpgradeEnvironment.h"
#include "upgrade/OlderConfigurationImport.h"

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
    return Upgrade::IsOlderConfigurationFolder(folder);
}

bool CConfigurationUpgrade::AskImportOlderConfiguration(const std::filesystem::path& olderFolder,
                                                        QWidget* owner)
{
    return Upgrade::AskImportOlderConfiguration(olderFolder, owner);
}

void CConfigurationUpgrade::ImportOlderConfiguration(const std::filesystem::path& olderFolder)
{
    ImportReadableOlderConfiguration(olderFolder, EngineRegistry::Instance().GetDataFolder());
}

bool CConfigurationUpgrade::IsUpToDate()
{
    MarkNewDataFolderCurrent();
    return Upgrade::IsUpToDate(MakeEngineUpgradeEnvironment());
}

bool CConfigurationUpgrade::UpgradeSchemaWithGui(QWidget* owner)
{
    return Upgrade::UpgradeSchemaWithGui(owner, MakeEngineUpgradeEnvironment(), showNotes_);
}

} // namespace Upgrade
