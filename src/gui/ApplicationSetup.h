// What the program's main hands to the application object: the services of the components above
// the shell, the windows the shell creates through factories until their own code lands, and the
// face of the program's message box.
#pragma once

#include "gui/ApplicationServices.h"
#include "gui/MainFrame.h"
#include "gui/StartupHelpers.h"

#include <functional>

class QWidget;

struct ApplicationSetup {
    ApplicationServices services;
    // Empty: the plain main window.
    MainFrameFactory createMainFrame;
    // Makes ZqkMessageBox show the Qt box; called once the QApplication exists. Empty: the boxes
    // go to the log and take their default button.
    std::function<void()> installMessageBox;
    // The progress service's step; empty: long start-up steps show no progress.
    WaitStepFactory beginWaitStep;
    // The first-run wizard, run modally over the given parent. Empty: no wizard runs and
    // Execution/Configured stays as it is, so that the wizard runs once it exists.
    std::function<void(QWidget* parent)> runSetupWizard;
};
