#include "upgrade/ConfigurationUpgrade.h"

#include "upgrade/EngineUpgradeEnvironment.h"

namespace Upgrade {

CConfigurationUpgrade::CConfigurationUpgrade(ShowNotesFile showNotes)
    : showNotes_(std::move(showNotes))
{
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
