#include "gui/shell/ThisApp.h"

#include "controls/AddressEdit.h"
#include "controls/AltChordKeys.h"
#include "controls/FocusShowingStyle.h"
#include "controls/CommandIcons.h"
#include "controls/DialogHelp.h"
#include "controls/MessagePump.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "engine/ServerStatus.h"
#include "engine/VersionText.h"
#include "enginethreads/EngineAssembly.h"
#include "gui/help/CHelpWindow.h"
#include "gui/help/HelpService.h"
#include "gui/mainframe/CMainFrame.h"
#include "gui/mainframe/MainFrameCommands.h"
#include "gui/options/ConnectionProp.h"
#include "gui/options/DataArchiveDialog.h"
#include "gui/options/MaintenanceDialog.h"
#include "gui/options/OptionsDialog.h"
#include "gui/shell/BrowserGraphics.h"
#include "gui/shell/CrashReporting.h"
#include "gui/shell/InformationRequest.h"
#include "gui/shell/InstanceChannel.h"
#include "gui/shell/ShellErrorSources.h"
#include "gui/shell/SplashWindow.h"
#include "gui/shell/TerminationSignals.h"
#include "gui/shell/UpdateChecker.h"
#include "gui/shell/UpdateNotice.h"
#include "gui/status/CLogDetailsWindow.h"
#include "gui/status/LogLineSinks.h"
#include "gui/testdriver/TestDriver.h"
#include "jobdaemon/JobStore.h"
#include "utility/files/PathText.h"
#include "utility/log/DebugTrace.h"
#include "utility/log/Log.h"
#include "utility/process/ProgramEnd.h"
#include "utility/process/WaitPump.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/CurrentException.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/StringTable.h"
#include "utility/runtime/ZqkException.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QElapsedTimer>
#include <QSplashScreen>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <optional>

namespace {

constexpr int kSplashPauseMs = 500;

// Engine status codes reach the main frame as queued calls on the GUI thread.
class QueuedServerStatusSink : public IServerStatusSink {
public:
    explicit QueuedServerStatusSink(CThisApp* application) : application_(application) {}
    void OnServerStatus(int code, int value) override
    {
        QMetaObject::invokeMethod(
            application_,
            [application = application_, code, value] {
                if (IMainFrame* frame = application->MainFrame())
                    frame->ShowServerStatus(code, value);
            },
            Qt::QueuedConnection);
    }

private:
    CThisApp* application_;
};

void PumpOnGuiThread()
{
    if (QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread())
        PumpOneMessage();
}

// The text of the exception being handled, as the start-up and exit boxes show it; for an
// exception of no known kind, the internal error of the given lines after a developer trace.
std::string HandledExceptionText(int traceLine, int errorLine)
{
    try {
        throw;
    } catch (const CZqkException& error) {
        return UserErrorText(&error);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        int lastError = errno;
        DebugTrace("%s (%d): ", ShellError::kApplication, traceLine);
        DebugTrace("Internal error. Last error: %i\n", lastError);
        return InternalErrorTextAt(ShellError::kApplication, errorLine);
    }
}

// Lets the splash and the main window paint while the main window settles. Clicks and keys wait
// for the event loop: a dialog opened from the main window now would hold start-up until closed.
void PauseWithEvents(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !ProgramEndRequested()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
        QThread::msleep(10);
    }
}

} // namespace

CThisApp::CThisApp(int& argc, char** argv, ApplicationSetup setup)
    : QApplication(argc, argv), setup_(std::move(setup))
{
    // Qt took the user's locale for every category; numbers written into files keep the C form.
    std::setlocale(LC_NUMERIC, "C");
    if (!setup_.services.upgrade)
        setup_.services.upgrade = std::make_shared<NoConfigurationUpgrade>();
    // The main window's Options and Backup commands open the application's own dialogs.
    if (!setup_.services.showOptions)
        setup_.services.showOptions = [this](QWidget*) { ShowOptions(); };
    if (!setup_.services.showBackupRestore && setup_.services.backupRestore)
        setup_.services.showBackupRestore = [this](QWidget*) { ShowBackupRestore(); };
    // F1 and the Help buttons of every window open their topics as the main window's help does.
    SetHelpOpener([](int helpContextId) { WinHelp(helpContextId); });
    InstallHelpKey();
    InstallAltChordFilter();
    // A page no browser opened shows in the program's own help window.
    SetHelpWindowShower([this](const QUrl& page) { ShowHelpTopic(page.toString()); });
    HandleTerminationSignals(this);
}

CThisApp::~CThisApp()
{
    SetLogLineHook(nullptr);
    SetWaitPump({});
    SetMessageBoxHook(nullptr);
    SetHelpOpener({});
    SetHelpWindowShower({});
    CloseEditorWindows();
    delete logWindow_;
    delete helpWindow_;
}

bool CThisApp::InitInstance()
{
    SetupCrashReporting();
    setStyle(new CFocusShowingStyle);
    setOrganizationName("Quellan");
    setApplicationName("Pursuivo");
    // The desktop matches the windows to the installed Pursuivo.desktop (its icon, its name).
    setDesktopFileName("Pursuivo");
    setWindowIcon(ProgramIcon());
    if (setup_.installQtServices)
        setup_.installQtServices();
    SetWaitPump(&PumpOnGuiThread);
    SetLogLineHook(&CThisApp::OnLogLine);
    StartTestDriverWhenAsked(this);
    try {
        return RunStartupSteps();
    } catch (...) {
        ReportStartupError(
            HandledExceptionText(ShellError::kStartupTraceLine, ShellError::kStartupErrorLine));
        return false;
    }
}

bool CThisApp::RunStartupSteps()
{
    EnsureDataFolder();
    dataFolderReady_ = true;
    if (IsSendReceiveRequest()) {
        // The running instance takes 0 as "no cycle has completed" and runs a full one, at once
        // when told through its channel.
        sendReceiveOnly_ = true;
        SetSettingInt(0, Settings::Service::LastCompleted);
        TellActiveInstanceOfSendReceive();
        return false;
    }
    if (!IsFirstInstance()) {
        SwitchToActiveInstance();
        return false;
    }
    wonInstanceCheck_ = true;
    if (setup_.recoverDataFolder)
        setup_.recoverDataFolder();
    InstallEngine(EngineRegistry::Instance());
    // A termination signal during start-up ends it at the next step, with the exit in full.
    PrepareDataFolder();
    if (ProgramEndRequested())
        return false;
    OpenMainWindow();
    if (ProgramEndRequested())
        return false;
    StartEngine();
    WriteLog(LogLevel::Info, "%s started", FormatVersionText().c_str());
    StartUpdateCheck();
    return !ProgramEndRequested();
}

void CThisApp::PrepareDataFolder()
{
    ImportOlderDataAtStartup(*setup_.services.upgrade, setup_.beginWaitStep);
    if (GetSettingInt(Settings::General::ShowSplash) && !(splash_ = ShowSplash()))
        SetSettingInt(0, Settings::General::ShowSplash);
    if (!ChangeDirectory(EngineRegistry::Instance().GetDataFolder()))
        ThrowZqkExceptionFromResource(StringId::FailedToSetWorkingDirectory, errno);
    instanceServer_ = std::make_unique<CInstanceServer>([this] { return MainWindow(); });
    if (!instanceServer_->Listen())
        ThrowZqkException(
            InternalErrorTextAt(ShellError::kStartup, ShellError::kRegisterWindowClassLine), 0);
    ClearShutDownFlag();
    CAddressEdit::LoadHistory();
    if (GetSettingInt(Settings::Execution::SpecialStartup)) {
        OnSpecialStartup(setup_.beginWaitStep);
        SetSettingInt(0, Settings::Execution::SpecialStartup);
    }
}

void CThisApp::OpenMainWindow()
{
    CreateMainFrame();
    SetServerStatusSink(std::make_shared<QueuedServerStatusSink>(this));
    PauseWithEvents(kSplashPauseMs);
    CloseSplash(splash_, MainWindow());
    if (GetSettingInt(Settings::Execution::Configured) == 0 && setup_.runSetupWizard &&
        !ProgramEndRequested()) {
        setup_.runSetupWizard(MainWindow());
        // A wizard the session's end closed was not gone through: it opens at the next start.
        if (!ProgramEndRequested())
            SetSettingInt(1, Settings::Execution::Configured);
    }
}

void CThisApp::StartEngine()
{
    JobStore& jobStore = EngineRegistry::Instance().GetStore<JobStore>(EngineStoreSlot::JobStore);
    if (!jobStore.LoadLiveReportSnapshots()) {
        WaitStepGuard step =
            setup_.beginWaitStep
                ? setup_.beginWaitStep(MainWindow(), "Collecting information about outgoing mail")
                : nullptr;
        jobStore.StartLiveReport();
    }
    liveReportPrepared_ = true;
    CheckNortonConflict(MainWindow());
    GetEngine().Restart(false);
    if (QWidget* window = MainWindow(); window && window->isVisible()) {
        window->raise();
        window->activateWindow();
    }
}

int CThisApp::ExitInstance(int exitCode)
{
    try {
        RunExitSteps();
    } catch (...) {
        std::string text =
            HandledExceptionText(ShellError::kExitTraceLine, ShellError::kExitErrorLine);
        ShowMessageWithContent(nullptr, "Exit error.",
                               "Error while exiting the application: " + text, MB_ICONERROR);
    }
    return exitCode;
}

void CThisApp::RunExitSteps()
{
    // Without a data folder there is nothing to stop or record. "--sendreceive" only asks the
    // running instance for a cycle: the state recorded at exit is that instance's, not ours.
    if (updateChecker_)
        updateChecker_->Stop();
    if (updateNotice_)
        updateNotice_->Cancel();
    if (!dataFolderReady_ || sendReceiveOnly_)
        return;
    // The stop ends a dial-up helper the engine runs and hangs up what it dialled.
    if (EngineExists())
        GetEngine().StopAll(false);
    // A closed Dial-up page's helper, still ending, ends before the program does.
    WaitableThread pageCalls([] { CConnectionProp::WaitForEndingCalls(); });
    pageCalls.Wait();
    // Builds nothing: a process that gave way has no context to close.
    EngineRegistry::Instance().CloseStores();
    SetServerStatusSink(nullptr);
    // Only the instance that prepared the live report at start-up has one to save; any other
    // would overwrite the saved snapshots.
    if (wonInstanceCheck_ && liveReportPrepared_)
        EngineRegistry::Instance()
            .GetStore<JobStore>(EngineStoreSlot::JobStore)
            .SaveLiveReportSnapshots();
    SetSettingInt(1, Settings::Execution::WasShutDown);
    if (instanceServer_)
        instanceServer_->Close();
    delete helpWindow_;
    SaveLogWindowState();
    CloseEditorWindows();
    // Only the instance that loaded the history writes it back.
    if (wonInstanceCheck_)
        CAddressEdit::SaveHistory();
}

void CThisApp::SaveLogWindowState()
{
    SetSettingInt(logWindow_ ? 1 : 0, Settings::LogDetailsWindow::LoadAtStartup);
    SetSettingInt(logWindow_ && logWindow_->isVisible() ? 1 : 0,
                  Settings::LogDetailsWindow::ShowAtStartup);
    delete logWindow_;
}

void CThisApp::CreateMainFrame()
{
    mainFrame_ = setup_.createMainFrame
                     ? setup_.createMainFrame()
                     : std::make_unique<CMainFrame>(setup_.services, DefaultMainFrameHooks(),
                                                    EngineRegistry::Instance().GetMailingLists(),
                                                    DefaultStatusViewSources());
    mainFrame_->ShowAtStartup();
    GiveHelpTheProgramCommands(); // help may show the upgrade's notes before the main window
    if (GetSettingInt(Settings::LogDetailsWindow::LoadAtStartup))
        ShowLogWindow(GetSettingInt(Settings::LogDetailsWindow::ShowAtStartup) != 0);
}

bool CThisApp::ExitChosen() const
{
    return mainFrame_ && mainFrame_->ExitChosen();
}

QWidget* CThisApp::MainWindow() const
{
    return mainFrame_ ? mainFrame_->Window() : nullptr;
}

// The splash stays on top of other windows: it goes before the box, which would be hidden under it.
void CThisApp::ReportStartupError(const std::string& text)
{
    startupFailed_ = true;
    CloseSplash(splash_, nullptr);
    const std::string content = FormatResourceString(StringId::FailedToInitialize, text);
    WriteLog(LogLevel::Error, "Startup error: %s", content.c_str());
    ShowMessageWithContent(nullptr, "Startup error.", content, MB_ICONERROR);
}

bool CThisApp::IsSendReceiveRequest() const
{
    const QStringList list = arguments();
    return list.size() > 1 && list.at(1).compare("--sendreceive", Qt::CaseInsensitive) == 0;
}

bool CThisApp::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

void CThisApp::OnLogLine(std::time_t time, const std::string& line)
{
    DispatchLogLine(time, line);
}

bool CThisApp::OpenMessageEditor()
{
    if (!setup_.services.messageEditors)
        return false;
    QWidget* window = setup_.services.messageEditors->CreateBroadcastEditorWindow(MainWindow());
    window->showNormal();
    window->raise();
    window->activateWindow();
    editorWindows_.emplace_back(window);
    return true;
}

void CThisApp::OnEditorWindowClosed(QWidget* window)
{
    std::erase_if(editorWindows_,
                  [window](const QPointer<QWidget>& open) { return open == window; });
    // The window may be in its own close handling.
    window->deleteLater();
}

void CThisApp::ShowEditorWindows(bool show)
{
    for (const QPointer<QWidget>& window : editorWindows_)
        if (window)
            window->setVisible(show);
    if (logWindow_)
        logWindow_->setVisible(show);
}

void CThisApp::CloseEditorWindows()
{
    for (const QPointer<QWidget>& window : editorWindows_)
        delete window.data();
    editorWindows_.clear();
}

int CThisApp::OpenEditorWindowCount() const
{
    return int(std::count_if(editorWindows_.begin(), editorWindows_.end(),
                             [](const QPointer<QWidget>& window) { return !window.isNull(); }));
}

void CThisApp::RunCommand(int command)
{
    switch (command) {
    case MainFrameCommand::Compose:
        OpenMessageEditor();
        break;
    case MainFrameCommand::EventLog:
        ShowLogWindow(true);
        break;
    case MainFrameCommand::Options:
        ShowOptions();
        break;
    case MainFrameCommand::Backup:
        ShowBackupRestore();
        break;
    default:
        break;
    }
}

void CThisApp::StartUpdateCheck()
{
    if (GetSettingString(Settings::General::UpdateCheckPage).empty())
        return;
    updateNotice_ = std::make_unique<UpdateNoticeOffer>([this] { ShowUpdateNotice(MainWindow()); });
    CheckForUpdate([notice = updateNotice_.get()](bool available) {
        notice->Post(available);
        return true;
    });
}

void CThisApp::CheckForUpdate(std::function<bool(bool available)> callback)
{
    if (!updateChecker_) {
        const std::string build = GetBuildNumber();
        updateChecker_ = std::make_unique<UpdateChecker>(
            GetSettingString(Settings::General::UpdateCheckPage), std::atoi(build.c_str()));
    }
    updateChecker_->Start(std::move(callback));
}

OptionsHooks CThisApp::MakeOptionsHooks()
{
    OptionsHooks hooks;
    if (auto accounts = setup_.services.mailAccounts)
        hooks.editMailAccounts = [accounts](bool outgoing, QWidget* owner) {
            accounts->EditMailAccounts(outgoing, owner);
        };
    hooks.checkForUpdate = [this](std::function<bool(bool)> callback) {
        CheckForUpdate(std::move(callback));
    };
    hooks.showUpdateNotice = &ShowUpdateNotice;
    hooks.showLogWindow = [this] { ShowLogWindow(true); };
    if (setup_.runSetupWizard)
        hooks.runSetupWizard = setup_.runSetupWizard;
    hooks.openMaintenance = [](QWidget* parent) {
        CMaintenanceDialog dialog(parent);
        dialog.exec();
    };
    hooks.openWithDesktop = &OpenWithDesktop;
    hooks.listEntry = setup_.services.listEntry;
    return hooks;
}

void CThisApp::ShowOptions()
{
    EngineRegistry& registry = EngineRegistry::Instance();
    COptionsDialog sheet(MainWindow(), 0, MakeOptionsHooks(), registry.GetBlockedAddresses(),
                         registry.GetBannedContent());
    sheet.exec();
}

void CThisApp::ShowBackupRestore()
{
    if (!setup_.services.backupRestore)
        return;
    CDataArchiveDialog dialog(
        setup_.services.backupRestore,
        [this] {
            if (mainFrame_)
                mainFrame_->ReloadData();
        },
        MainWindow());
    dialog.exec();
}

QWidget* CThisApp::LogWindow() const
{
    return logWindow_;
}

QWidget* CThisApp::HelpWindow() const
{
    return helpWindow_;
}

void CThisApp::ShowHelpTopic(const QString& address)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!helpWindow_)
        helpWindow_ = new CHelpWindow;
    GiveHelpTheProgramCommands();
    auto* window = static_cast<CHelpWindow*>(helpWindow_.data());
    window->Navigate(address);
    window->ShowInFront();
    QApplication::restoreOverrideCursor();
}

void CThisApp::GiveHelpTheProgramCommands()
{
    if (auto* window = static_cast<CHelpWindow*>(helpWindow_.data()); window && mainFrame_)
        window->SetProgramCommands(mainFrame_->ProgramCommands());
}

void ShowUpgradeNotes(const std::filesystem::path& notesFile)
{
    if (auto* app = dynamic_cast<CThisApp*>(QCoreApplication::instance()))
        app->ShowHelpTopic(QString::fromStdString(notesFile.string()));
}

void CThisApp::ShowLogWindow(bool show)
{
    if (!logWindow_)
        logWindow_ = new CLogDetailsWindow([this] {
            if (logWindow_)
                logWindow_->deleteLater();
        });
    logWindow_->setVisible(show);
    if (show) {
        logWindow_->raise();
        logWindow_->activateWindow();
    }
}

int RunApplication(int& argc, char** argv, ApplicationSetup setup)
{
    if (std::optional<int> answered = AnswerInformationRequest(argc, argv))
        return *answered;
    // Only a message editor or preview needs the browser's graphics: they are made when the
    // first one opens, not before the main window.
    DeferBrowserGraphics();
    CThisApp application(argc, argv, std::move(setup));
    int exitCode = 0;
    if (application.InitInstance())
        exitCode = application.ExitChosen() || ProgramEndRequested() ? 0 : application.exec();
    else if (application.StartupFailed())
        exitCode = 1;
    return application.ExitInstance(exitCode);
}
