// The configuration upgrade as the shell's start-up and the restore reach it: the upgrade of the
// running application's data folder, its notes shown through the function given.
#pragma once

#include "engine/IConfigurationUpgrade.h"
#include "upgrade/OlderConfigurationImport.h"
#include "upgrade/UpgradeWithGui.h"

#include <memory>

namespace Upgrade {

class CConfigurationUpgrade : public IConfigurationUpgrade {
public:
    explicit CConfigurationUpgrade(ShowNotesFile showNotes);

    std::filesystem::path FindOlderConfiguration() override;
    bool IsOlderConfigurationFolder(const std::filesystem::path& folder) override;
    bool AskImportOlderConfiguration(const std::filesystem::path& olderFolder,
                                     QWidget* owner) override;
    void ImportOlderConfiguration(const std::filesystem::path& olderFolder) override;
    bool TakeImportedConfiguration(QWidget* owner) override;

    bool IsUpToDate() override;
    bool UpgradeSchemaWithGui(QWidget* owner) override;

private:
    ShowNotesFile showNotes_;
    // From ImportOlderConfiguration to TakeImportedConfiguration.
    std::unique_ptr<StagedOlderConfiguration> staged_;
};

} // namespace Upgrade
