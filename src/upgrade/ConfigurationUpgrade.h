// The configuration upgrade as the shell's start-up and the restore reach it: the upgrade of the
// running application's data folder, its notes shown through the function given.
#pragma once

#include "gui/ApplicationServices.h"
#include "upgrade/UpgradeWithGui.h"

namespace Upgrade {

class CConfigurationUpgrade : public IConfigurationUpgrade {
public:
    explicit CConfigurationUpgrade(ShowNotesFile showNotes);

    // The import of an older version's data folder finds none yet.
    std::filesystem::path FindOlderConfiguration() override { return {}; }
    bool IsOlderConfigurationFolder(const std::filesystem::path&) override { return false; }
    bool AskImportOlderConfiguration(const std::filesystem::path&, QWidget*) override
    {
        return false;
    }
    void ImportOlderConfiguration(const std::filesystem::path&) override {}

    bool IsUpToDate() override;
    bool UpgradeSchemaWithGui(QWidget* owner) override;

private:
    ShowNotesFile showNotes_;
};

} // namespace Upgrade
