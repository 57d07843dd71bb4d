// The application object: brings the program from process start to a shown main window with the
// engine threads running, reports what escapes an event handler, and at exit stops the engine
// and records what the next start reads. Every exit step is safe after a start-up that stopped
// early (a second instance, "--sendreceive", a start-up error).
#pragma once

#include "gui/shell/ApplicationSetup.h"

#include <QApplication>
#include <QPointer>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CInstanceServer;
class IMainFrame;
class QSplashScreen;
class UpdateChecker;
class UpdateNoticeOffer;
struct OptionsHooks;

class CThisApp : public QApplication {
public:
    CThisApp(int& argc, char** argv, ApplicationSetup setup);
    ~CThisApp() override;

    // The start-up sequence; true to run the event loop, false to go straight to the exit.
    bool InitInstance();
    // The exit sequence; returns `exitCode`.
    int ExitInstance(int exitCode);

    // An exception leaving an event handler is shown and the event loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // The log's hook: any thread.
    static void OnLogLine(std::time_t time, const std::string& line);

    // Null until start-up step 15, and when the frame failed to be created.
    QWidget* MainWindow() const;
    IMainFrame* MainFrame() const { return mainFrame_.get(); }
    const ApplicationServices& Services() const { return setup_.services; }

    // Opens a message editor window for the broadcast host; false when no editor is linked.
    bool OpenMessageEditor();
    void OnEditorWindowClosed(QWidget* window);
    // Shows or hides every editor window.
    void ShowEditorWindows(bool show);
    void CloseEditorWindows();
    int OpenEditorWindowCount() const;
    // The main window's commands that the application object carries out.
    void RunCommand(int command);
    // The event viewer, created on first use; hidden, it keeps following nothing.
    void ShowLogWindow(bool show);
    QWidget* LogWindow() const;
    // An HTML document in the program's help window, made on first use and reused after.
    void ShowHelpTopic(const QString& address);
    QWidget* HelpWindow() const;
    // Starts an update check with the callback, or hands the running check the callback. The
    // callback runs on the checking thread.
    void CheckForUpdate(std::function<bool(bool available)> callback);
    // What the options sheet and the wizard reach through the application.
    OptionsHooks MakeOptionsHooks();

    // The main window was closed for good, possibly while start-up still ran: Qt ends the event
    // loop when its last window closes only once that loop runs.
    bool ExitChosen() const;
    // True once start-up failed: the exit code is then 1.
    bool StartupFailed() const { return startupFailed_; }

private:
    bool RunStartupSteps();
    // Older data, splash, working folder, instance socket, shutdown flag, special start-up.
    void PrepareDataFolder();
    // Main window, engine status, splash closed, first-run wizard.
    void OpenMainWindow();
    // Live report, antivirus check, engine threads.
    void StartEngine();
    void RunExitSteps();
    void StartUpdateCheck();
    void ShowOptions();
    void ShowBackupRestore();
    void SaveLogWindowState();
    void CreateMainFrame();
    // The main window's command keys answer in the help window too.
    void GiveHelpTheProgramCommands();
    void ReportStartupError(const std::string& text);
    bool IsSendReceiveRequest() const;

    ApplicationSetup setup_;
    std::unique_ptr<IMainFrame> mainFrame_;
    // Shown from the data folder's preparation until the main window opens.
    std::unique_ptr<QSplashScreen> splash_;
    std::unique_ptr<CInstanceServer> instanceServer_;
    QPointer<QWidget> logWindow_;
    QPointer<QWidget> helpWindow_;
    std::vector<QPointer<QWidget>> editorWindows_;
    // The notice outlives the checker, whose thread posts to it.
    std::unique_ptr<UpdateNoticeOffer> updateNotice_;
    std::unique_ptr<UpdateChecker> updateChecker_;

    bool startupFailed_ = false;
    bool dataFolderReady_ = false;
    bool sendReceiveOnly_ = false;
    bool wonInstanceCheck_ = false;
    bool liveReportPrepared_ = false;
};

// The notes of a configuration upgrade, in the application's help window; nothing without an
// application object.
void ShowUpgradeNotes(const std::filesystem::path& notesFile);

// Runs the program: the application object, start-up, the event loop, exit. The process's exit
// code.
int RunApplication(int& argc, char** argv, ApplicationSetup setup);
