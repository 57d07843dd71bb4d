// "Maintenance": the debugging level of the log and a link that opens the data folder in the
// desktop's file manager.
#pragma once

#include "controls/DialogExt.h"
#include "gui/options/OptionsHooks.h"
#include "gui/options/SettingNumberBox.h"

class CMaintenanceDialog : public CDialogExt {
public:
    // `openFolder` opens a folder with the desktop (OpenWithDesktop when empty).
    explicit CMaintenanceDialog(QWidget* parent = nullptr, DesktopOpener openFolder = {});

protected:
    void Validate(int& id, std::string& message) override;
    void accept() override;

private:
    CSettingNumberBox debugLevel_;
};
