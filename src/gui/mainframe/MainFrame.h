// The main window as the application object sees it. Start-up creates it through a factory, so
// that the full main frame replaces the plain window without the start-up sequence changing.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QWidget;

class IMainFrame {
public:
    virtual ~IMainFrame() = default;
    // The top-level window; it lives as long as this object.
    virtual QWidget* Window() = 0;
    // Restores the saved placement and shows the window with the saved show state.
    virtual void ShowAtStartup() = 0;
    // An engine status code and its count, on the GUI thread.
    virtual void ShowServerStatus(int code, int value) = 0;
    // The person confirmed the program's end by closing the window.
    virtual bool ExitChosen() const { return false; }
    // Shows the stores' content again after they were replaced under the window (a restore).
    virtual void ReloadData() {}
    // The commands of the whole program, whose keys answer in its other windows too (help).
    virtual std::vector<QAction*> ProgramCommands() const { return {}; }
};

using MainFrameFactory = std::function<std::unique_ptr<IMainFrame>()>;
