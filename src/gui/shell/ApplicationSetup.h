// What the program's main hands to the application object: the services of the components above
// the shell, the windows the shell creates through factories until their own code lands, and the
// Qt faces of the services below the GUI.
#pragma once

#include "gui/mainframe/MainFrame.h"
#include "gui/services/ApplicationServices.h"
#include "gui/shell/StartupHelpers.h"

#include <functional>

class QWidget;

struct ApplicationSetup {
    ApplicationServices services;
    // Empty: the full main frame, CMainFrame.
    MainFrameFactory createMainFrame;
    // Installs the Qt faces of the services that code below the GUI calls (the message box, the
    // progress service's wait dialog); called once the QApplication exists. Empty: message boxes
    // go to the log and take their default button.
    std::function<void()> installQtServices;
    // The progress service's step; empty: long start-up steps show no progress.
    WaitStepFactory beginWaitStep;
    // The first-run wizard, run modally over the given parent. Empty: no wizard runs and
    // Execution/Configured stays as it is, so that the wizard runs once it exists.
    std::function<void(QWidget* parent)> runSetupWizard;
    // Puts right what a restore killed part way left in and beside the data folder; run once
    // this process holds the instance lock, before the engine opens anything. Empty: none.
    std::function<void()> recoverDataFolder;
    // Gets ready, once the main window has shown, what the person's first commands would
    // otherwise wait for. Empty: nothing.
    std::function<void()> mainWindowShown;
    // Called once as the program begins to end, however it ends (out of the event loop, or
    // without entering it when Exit was chosen while the start still ran), before the exit steps
    // run events: what mainWindowShown began stops here. Empty: nothing.
    std::function<void()> programEnding;
};
