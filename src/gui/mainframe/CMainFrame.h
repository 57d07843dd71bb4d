// The program's main window: menu bar, "Standard" toolbar, message and status panes, and the
// splitter with the list of mailing lists above the status view. It shows the engine's status
// codes, keeps its placement in the "Layout" settings and asks before it ends the program.
#pragma once

#include "gui/mainframe/CMailListView.h"
#include "gui/mainframe/MainFrame.h"
#include "gui/mainframe/ServerStatusPresenter.h"
#include "gui/services/ApplicationServices.h"
#include "gui/status/CStatusView.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>

namespace DataLayer {
class CMailingLists;
}
class ILogLineSink;
class QAction;
class QLabel;
class QSplitter;
class QSystemTrayIcon;
class QTimer;

// What the frame asks of the program around it; empty members do nothing.
struct MainFrameHooks {
    std::function<void()> startEngine;
    std::function<void()> stopEngine;
    std::function<void()> runCycleNow;
    std::function<int()> openEditorWindowCount;
    std::function<void(bool show)> showEditorWindows;
    std::function<void(int command)> runAppCommand; // help, about, compose, event log, options
};

// Wires the hooks to the process's engine and application object.
MainFrameHooks DefaultMainFrameHooks();
// The reports' sources in the process's engine registry.
StatusViewSources DefaultStatusViewSources();

class CNewItemDialog;

class CMainFrame : public QMainWindow, public IMainFrame, public CMailListView::IEventHandler {
public:
    CMainFrame(ApplicationServices services, MainFrameHooks hooks, DataLayer::CMailingLists& lists,
               const StatusViewSources& sources = {});
    ~CMainFrame() override;

    QWidget* Window() override { return this; }
    void ShowAtStartup() override;
    // Throws the internal error for a code outside 1..14, before any pane changes.
    void ShowServerStatus(int code, int value) override;
    bool ExitChosen() const override { return exitChosen_; }
    void ReloadData() override { RefreshViews(); }
    // Not those of the list chosen in this window (Edit, Delete), nor of its view, nor F1, which
    // every window answers with its own topic.
    std::vector<QAction*> ProgramCommands() const override;

    void RestoreLayout();
    void SaveLayout();
    QAction* Command(int id) const;
    CMailListView& ListView() { return *listView_; }
    CStatusView& StatusView() { return *statusView_; }
    // After a restore of the data folder: the lists read again, the reports emptied.
    void RefreshViews();
    // The summary timer has run out: the message pane says "Ready", or the last cycle's error.
    void OnSummaryTimer();
    // An error line of the log; one written during a mail cycle marks the cycle as failed.
    void NoteLoggedError(const std::string& message);
    // Enables and checks the commands for the current status and list.
    void UpdateCommands();
    // The tray's click and double click, and its menu's default item.
    void OpenFromTray() { RunCommand(32835); }
    // A command of the menus, the toolbar, the accelerators or the list's context menus.
    void RunCommand(int id);
    // Runs the New dialog modally; tests put a script in its place. True when it ended with OK.
    void SetNewDialogRunner(std::function<bool(CNewItemDialog&)> runner)
    {
        newDialogRunner_ = std::move(runner);
    }

    void OnItemDoubleClicked() override;
    void OnKeyDown(int key) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateCommands();
    void CreateMenus();
    void CreateToolbar();
    void CreateStatusBar();
    void CreateSplitter(DataLayer::CMailingLists& lists, const StatusViewSources& sources);
    void CreateTrayIcon();
    void RunViewCommand(int id);
    void RunNewDialog();
    void SetPane(QLabel* pane, const std::string& text);
    void ShowCycleError();
    bool HasLists() const;
    void SaveLayoutWhenWanted();
    void ApplySplitterPos();

    ApplicationServices services_;
    MainFrameHooks hooks_;
    ServerStatusPresenter status_;
    std::map<int, QAction*> commands_;
    QLabel* messagePane_ = nullptr;
    QLabel* statusPane_ = nullptr;
    QLabel* errorIcon_ = nullptr;
    std::shared_ptr<ILogLineSink> errorSink_;
    QSplitter* splitter_ = nullptr;
    CMailListView* listView_ = nullptr;
    CStatusView* statusView_ = nullptr;
    QTimer* summaryTimer_ = nullptr;
    QSystemTrayIcon* trayIcon_ = nullptr;
    bool layoutSaved_ = false;
    bool exitChosen_ = false;
    int pendingSplitterPos_ = -1;
    std::function<bool(CNewItemDialog&)> newDialogRunner_;
};
