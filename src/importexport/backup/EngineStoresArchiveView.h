// The backup dialog's side of the builders: the steps of the process's wait window over the
// dialog, and the stores of the process's engine registry. The restore's upgrade is handed in by
// the program, since the upgrade lies above this component.
#pragma once

#include "importexport/backup/DataArchiveBuilders.h"
#include "utility/process/WaitProgress.h"

#include <functional>
#include <memory>

class QWidget;

class EngineStoresArchiveView : public IDataArchiveRestoreView {
public:
    // `owner` (may be null) is the window the wait window covers; `upgrade` may be empty.
    EngineStoresArchiveView(QWidget* owner, std::function<void()> upgrade);

    void ShowStep(const std::string& text) override;
    void EndStep() override;
    void ReleaseDataFolder() override;
    void ReloadDataFolder() override;
    void UpgradeRestoredData() override;

private:
    QWidget* owner_;
    std::function<void()> upgrade_;
    std::unique_ptr<CWaitProgress> step_;
};
