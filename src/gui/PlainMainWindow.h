// The main window while the full main frame does not exist yet: an empty window titled with the
// product name, in the saved size and show state.
#pragma once

#include "gui/MainFrame.h"

#include <memory>

class QMainWindow;

class PlainMainWindow : public IMainFrame {
public:
    PlainMainWindow();
    ~PlainMainWindow() override;

    QWidget* Window() override;
    void ShowAtStartup() override;
    void ShowServerStatus(int code, int value) override;

private:
    std::unique_ptr<QMainWindow> window_;
};
