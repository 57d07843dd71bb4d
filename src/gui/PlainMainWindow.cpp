/*
 * Wraps an empty QMainWindow that takes its size from the settings when built and its show state
 * at startup.
 */
#include "gui/PlainMainWindow.h"

#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QMainWindow>

namespace {

constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;
constexpr int kMinimize = 6;

} // namespace

PlainMainWindow::PlainMainWindow() : window_(std::make_unique<QMainWindow>())
{
    window_->setObjectName("mainWindow");
    window_->setWindowTitle("Pursuivo");
    window_->resize(GetSettingInt(Settings::Layout::Width),
                    GetSettingInt(Settings::Layout::Height));
}

PlainMainWindow::~PlainMainWindow() = default;

// The window stays owned by this object, so the pointer is good only during its lifetime.
QWidget* PlainMainWindow::Window()
{
    return window_.get();
}

void PlainMainWindow::ShowAtStartup()
{
    // Stored states 2 and 6 both open minimized and 3 maximized; any other, such as 1, opens
    // normally.
    int state = GetSettingInt(Settings::Layout::State);
    if (state == kShowMinimized || state == kMinimize)
        window_->showMinimized();
    else if (state == kShowMaximized)
        window_->showMaximized();
    else
        window_->show();
}

void PlainMainWindow::ShowServerStatus(int, int)
{
    // No status pane: the main frame's status bar shows the codes.
}
