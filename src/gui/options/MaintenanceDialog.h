// "Maintenance": the debugging level of the log and a link that opens the data folder in the
// desktop's file manager.
#pragma once

#include "gui/options/OptionsHooks.h"

#include <QDialog>

class QLineEdit;

class CMaintenanceDialog : public QDialog {
public:
    // `openFolder` opens a folder with the desktop (OpenWithDesktop when empty).
    explicit CMaintenanceDialog(QWidget* parent = nullptr, DesktopOpener openFolder = {});

private:
    void OnOk();

    QLineEdit* debugLevel_;
};
