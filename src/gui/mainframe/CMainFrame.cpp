/*
 * Drives the main window: menu actions, toolbar buttons, double clicks in the list and tray clicks
 * lead to RunCommand, which hands the work to the hooks, the services or the list view and then
 * calls UpdateCommands to derive the enabled and checked states afresh. Engine status codes arrive
 * through ShowServerStatus and logged errors through a sink that queues them to the frame's
 * thread; both feed status_, whose texts fill the status bar. Placement is read from the settings
 * before the first show and saved in closeEvent or, failing that, in the destructor. The commands
 * have to exist before the menus, toolbar and tray icon use them, and the list view before the
 * first UpdateCommands.
 */
#include "gui/mainframe/CMainFrame.h"

#include "controls/CommandIcons.h"
#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "controls/WindowGeometry.h"
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "gui/help/CAboutDlg.h"
#include "gui/help/HelpService.h"
#include "gui/mainframe/CMailListView.h"
#include "gui/mainframe/CNewItemDialog.h"
#include "gui/mainframe/MainFrameCommands.h"
#include "gui/mainframe/NewItems.h"
#include "gui/shell/ThisApp.h"
#include "gui/status/LogLineSinks.h"
#include "jobdaemon/JobManagerStore.h"
#include "receivedaemon/IncomingMailManager.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>

namespace {

// Either saved coordinate with this value makes RestoreLayout ignore the saved rectangle and let
// the screen decide.
constexpr int kPositionNotSaved = -32000;
constexpr int kSummaryMs = 5000;
// Values of the saved window state. SaveLayout writes only hidden, normal and maximized;
// ShowAtStartup also understands the three minimized ones and treats them alike.
constexpr int kShowHidden = 0;
constexpr int kShowNormal = 1;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;
constexpr int kMinimize = 6;
constexpr int kShowMinNoActive = 7;
constexpr int kMainFrameResource = 128;
constexpr double kFirstShareOfScreen = 2.0 / 3.0;

const char* const kExitQuestion = "Exit the program?";
const char* const kExitNote = "Note: All mail processing will stop.";
const char* const kExitNoteWithEditors =
    "Note: All mail processing will stop.\n\nYou have open message editor window (s).";

// The log's errors, carried to the frame on the GUI thread: the frame counts those of a cycle.
class CycleErrorSink : public ILogLineSink {
public:
    explicit CycleErrorSink(CMainFrame* frame) : frame_(frame) {}
    void OnLogEvent(const std::string&, LogLevel level, const std::string& message,
                    const std::string&) override
    {
        // Lower levels are dropped here, before anything is queued, so ordinary log traffic puts
        // no load on the frame's event loop.
        if (level != LogLevel::Error && level != LogLevel::Fatal)
            return;
        // A log line may be written on another thread, while status_ and the widgets belong to the
        // frame's. The queued call moves the work there, and the message is captured by copy
        // because the reference ends with this call.
        QMetaObject::invokeMethod(
            frame_,
            [frame = frame_, message] {
                if (frame)
                    frame->NoteLoggedError(message);
            },
            Qt::QueuedConnection);
    }

private:
    // Becomes null when the frame is destroyed, which the queued lambda checks; the sink is shared
    // and may outlive the frame.
    QPointer<CMainFrame> frame_;
};

} // namespace

MainFrameHooks DefaultMainFrameHooks()
{
    MainFrameHooks hooks;
    hooks.startEngine = [] { GetEngine().Restart(true); };
    hooks.stopEngine = [] { GetEngine().StopAll(true); };
    hooks.runCycleNow = [] { GetEngine().RunNow(false); };
    hooks.openEditorWindowCount = [] {
        // The cast gives null when the application object is not a CThisApp. The count is then 0,
        // so closing asks with the plain note, and the two hooks below do nothing.
        auto* application = dynamic_cast<CThisApp*>(QCoreApplication::instance());
        return application ? application->OpenEditorWindowCount() : 0;
    };
    hooks.showEditorWindows = [](bool show) {
        if (auto* application = dynamic_cast<CThisApp*>(QCoreApplication::instance()))
            application->ShowEditorWindows(show);
    };
    hooks.runAppCommand = [](int command) {
        if (auto* application = dynamic_cast<CThisApp*>(QCoreApplication::instance()))
            application->RunCommand(command);
    };
    return hooks;
}

StatusViewSources DefaultStatusViewSources()
{
    // The sources hold plain addresses of objects obtained from the registry and own none of them,
    // so those objects have to outlive the status view that reads them.
    EngineRegistry& registry = EngineRegistry::Instance();
    StatusViewSources sources;
    sources.incoming = &GetIncomingMailManager(registry);
    sources.jobs = &JobDaemon::GetJobManager(registry);
    sources.lists = &registry.GetMailingLists();
    sources.templates = &registry.GetTemplateRepository();
    return sources;
}

// The order of the steps matters. CreateCommands fills commands_, which the menus, toolbar and
// tray look up with operator[]; for an id not yet there that would insert a null action.
// CreateSplitter connects list signals to UpdateCommands, which needs both the actions and
// listView_.
CMainFrame::CMainFrame(ApplicationServices services, MainFrameHooks hooks,
                       DataLayer::CMailingLists& lists, const StatusViewSources& sources)
    : services_(std::move(services)), hooks_(std::move(hooks))
{
    setObjectName("mainFrame");
    SetDialogHelp(this, kMainFrameResource);
    setWindowTitle("Pursuivo");
    setWindowIcon(ProgramIcon());
    CreateCommands();
    CreateMenus();
    CreateToolbar();
    CreateStatusBar();
    CreateSplitter(lists, sources);
    CreateTrayIcon();
    summaryTimer_ = new QTimer(this);
    summaryTimer_->setObjectName("summaryTimer");
    summaryTimer_->setSingleShot(true);
    summaryTimer_->setInterval(kSummaryMs);
    connect(summaryTimer_, &QTimer::timeout, this, [this] { OnSummaryTimer(); });
    // The frame keeps its own shared pointer so that the destructor can unregister this same sink.
    errorSink_ = std::make_shared<CycleErrorSink>(this);
    AddLogLineSink(errorSink_);
    UpdateCommands();
}

CMainFrame::~CMainFrame()
{
    // Unregistered first, so that log lines written during the teardown no longer aim at this
    // frame.
    RemoveLogLineSink(errorSink_);
    // After a confirmed close the window is already hidden. Saving again would record the hidden
    // state over the one closeEvent wrote, and the next start would come up in the tray or
    // minimized.
    if (!layoutSaved_)
        SaveLayoutWhenWanted();
}

void CMainFrame::SaveLayoutWhenWanted()
{
    // Saved while the window still shows, since closing hides it.
    layoutSaved_ = true;
    // The flag above is set even when the setting is off, so the question is settled once and the
    // destructor does not ask again.
    if (GetSettingInt(Settings::General::SaveLayout)) {
        SaveLayout();
        listView_->SaveLayout();
    }
}

void CMainFrame::CreateCommands()
{
    for (const MainFrameCommandSpec& spec : MainFrameCommands()) {
        auto* action = new QAction(QString::fromUtf8(spec.caption), this);
        action->setObjectName(spec.objectName);
        action->setStatusTip(QString::fromUtf8(spec.statusTip));
        action->setToolTip(QString::fromUtf8(spec.statusTip));
        QList<QKeySequence> keys;
        // Shortcuts are separated by semicolons and empty parts are skipped: "Ins;;Ctrl+N" gives
        // two keys, an empty string none.
        for (const QString& key : QString::fromUtf8(spec.shortcuts).split(';', Qt::SkipEmptyParts))
            keys.append(QKeySequence(key));
        action->setShortcuts(keys);
        if (spec.iconName)
            action->setIcon(CommandIcon(spec.iconName));
        // A copy of the id, captured by value, since the lambda runs long after the loop has
        // ended.
        const int id = spec.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        commands_[id] = action;
        // Belonging to the window itself keeps an action's shortcuts working even when it sits in
        // no menu or toolbar.
        addAction(action);
    }
    using namespace MainFrameCommand;
    // There is no action group to keep one choice checked. Qt flips a checkable action's mark
    // before it emits triggered, so choosing the current view mode would uncheck it; the
    // UpdateCommands call at the end of RunCommand sets the marks right from the view's real
    // state. setChecked does not emit triggered, so this causes no loop.
    for (int id :
         {LargeIcons, SmallIcons, List, Details, AutoArrange, SortByName, SortByDescription})
        commands_[id]->setCheckable(true);
}

std::vector<QAction*> CMainFrame::ProgramCommands() const
{
    using namespace MainFrameCommand;
    std::vector<QAction*> commands;
    // The lookup uses at(), which works on a const map and throws for an id that has no action
    // instead of returning null. The frame keeps ownership of the actions.
    for (int id : {New, SendReceive, Start, Stop, Options, Backup, About, Compose, Exit})
        commands.push_back(commands_.at(id));
    return commands;
}

void CMainFrame::CreateMenus()
{
    using namespace MainFrameCommand;
    QMenuBar* bar = menuBar();
    bar->setObjectName("menuBar");
    // Builds one menu from a list of command ids, where 0 stands for a separator; a command with
    // the id 0 could therefore not be listed.
    auto addMenu = [&](const char* title, std::initializer_list<int> ids) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(title));
        // The object name is the title without its mnemonic mark: "&File" becomes "menuFile".
        menu->setObjectName("menu" + menu->title().remove('&'));
        for (int id : ids)
            id == 0 ? static_cast<void>(menu->addSeparator()) : menu->addAction(commands_[id]);
        return menu;
    };
    addMenu("&File", {New, Edit, Delete, 0, Compose, 0, Backup, 0, Exit});
    QMenu* view =
        addMenu("&View", {LargeIcons, SmallIcons, List, Details, 0, CycleView, 0, AutoArrange});
    QMenu* sort = view->addMenu("Sort items");
    sort->addAction(commands_[SortByName]);
    sort->addAction(commands_[SortByDescription]);
    addMenu("&Tools", {SendReceive, Start, Stop, 0, EventLog, 0, Options});
    addMenu("&Help", {HelpContents, 0, About});
}

void CMainFrame::CreateToolbar()
{
    using namespace MainFrameCommand;
    QToolBar* toolbar = addToolBar("Standard");
    toolbar->setObjectName("standardToolbar");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The buttons appear in the order of the command table, so reordering the table reorders the
    // toolbar.
    for (const MainFrameCommandSpec& spec : MainFrameCommands())
        if (spec.onToolbar)
            toolbar->addAction(commands_[spec.id]);
    // QAction::setMenu takes no ownership, so the toolbar is made the menu's parent and deletes
    // it.
    QMenu* help = new QMenu(toolbar);
    help->addAction(commands_[HelpContents]);
    help->addAction(commands_[About]);
    QAction* helpPopup = toolbar->addAction("Help");
    helpPopup->setObjectName("actionHelpPopup");
    helpPopup->setIcon(CommandIcon("help-contents"));
    helpPopup->setToolTip("Get help");
    helpPopup->setMenu(help);
}

void CMainFrame::CreateTrayIcon()
{
    using namespace MainFrameCommand;
    trayIcon_ = new QSystemTrayIcon(this);
    trayIcon_->setObjectName("trayIcon");
    trayIcon_->setIcon(ProgramIcon());
    trayIcon_->setToolTip("Pursuivo ");
    auto* menu = new QMenu(this);
    menu->setObjectName("trayMenu");
    // A separate action that borrows only the caption of Open, so the bold font stays in the tray
    // menu.
    QAction* open = menu->addAction(commands_[Open]->text());
    open->setObjectName("trayOpen");
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);
    connect(open, &QAction::triggered, this, [this] { OpenFromTray(); });
    // Options, About and Exit are the same action objects as in the menu bar, so what
    // UpdateCommands disables is greyed here too.
    menu->addAction(commands_[Options]);
    menu->addAction(commands_[About]);
    menu->addSeparator();
    menu->addAction(commands_[Exit]);
    // The tray icon does not take ownership of its context menu; the frame, as its parent, does.
    trayIcon_->setContextMenu(menu);
    connect(trayIcon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Some trays send single clicks only: either click opens the window.
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                    OpenFromTray();
            });
    if (QSystemTrayIcon::isSystemTrayAvailable())
        trayIcon_->show();
}

void CMainFrame::CreateStatusBar()
{
    // The message pane quotes the cycle's errors, servers' replies among them.
    messagePane_ = new QLabel(this);
    messagePane_->setObjectName("messagePane");
    // Without this QLabel would guess the format and could render a quoted reply as rich text.
    messagePane_->setTextFormat(Qt::PlainText);
    statusPane_ = new QLabel(this);
    statusPane_->setObjectName("statusPane");
    statusPane_->setTextFormat(Qt::PlainText);
    SetPane(statusPane_, status_.StatusPane());
    errorIcon_ = new QLabel(this);
    errorIcon_->setObjectName("cycleErrorIcon");
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    errorIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize));
    errorIcon_->hide();
    statusBar()->setObjectName("statusBar");
    statusBar()->addWidget(errorIcon_);
    statusBar()->addWidget(messagePane_);
    // The stretch of 1 gives the status pane the spare width, while the icon and message pane take
    // what they need.
    statusBar()->addWidget(statusPane_, 1);
}

void CMainFrame::CreateSplitter(DataLayer::CMailingLists& lists, const StatusViewSources& sources)
{
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("splitter");
    splitter_->setChildrenCollapsible(true);
    // Created before the status view and so first in the splitter: index 0 of its sizes is the
    // list and index 1 the status view. SaveLayout, ApplySplitterPos and resizeEvent rely on this.
    listView_ = new CMailListView(lists, services_.listSheets, splitter_);
    listView_->SetEventHandler(this);
    listView_->SetCommandSink([this](int command) { RunCommand(command); });
    // Edit and Delete depend on the selection, Send/Receive and Compose on whether there are lists
    // at all, so changes of either kind refresh the commands.
    auto update = [this] { UpdateCommands(); };
    connect(listView_->Selection(), &QItemSelectionModel::selectionChanged, this, update);
    connect(listView_->Selection(), &QItemSelectionModel::currentChanged, this, update);
    connect(&listView_->Model(), &QAbstractItemModel::rowsInserted, this, update);
    connect(&listView_->Model(), &QAbstractItemModel::rowsRemoved, this, update);
    connect(&listView_->Model(), &QAbstractItemModel::modelReset, this, update);
    statusView_ = new CStatusView(sources, services_, splitter_);
    setCentralWidget(splitter_);
    // The frame's focus is the list view's: at the first activation and whenever it is given.
    setFocusProxy(listView_);
    listView_->setFocus();
}

void CMainFrame::RefreshViews()
{
    listView_->Reload();
    statusView_->ResetPages();
    UpdateCommands();
}

QAction* CMainFrame::Command(int id) const
{
    // Uses find, so asking for an unknown id returns null and leaves the map unchanged.
    auto found = commands_.find(id);
    return found == commands_.end() ? nullptr : found->second;
}

bool CMainFrame::HasLists() const
{
    return listView_->Model().rowCount() > 0;
}

// Takes nothing from earlier calls: each state is computed from status_, the services and the list
// view, so it can be called after any change and as often as needed.
void CMainFrame::UpdateCommands()
{
    using namespace MainFrameCommand;
    commands_[Start]->setEnabled(status_.CanStart());
    commands_[Stop]->setEnabled(status_.CanStop());
    commands_[SendReceive]->setEnabled(status_.CanSendReceive(HasLists()));
    commands_[Compose]->setEnabled(HasLists() && services_.messageEditors != nullptr);
    commands_[Backup]->setEnabled(bool(services_.showBackupRestore));
    // Holds for the moment of this call only: Options and About greyed while a modal dialog is
    // open stay so until a later call finds none.
    const bool modalOpen = QApplication::activeModalWidget() != nullptr;
    commands_[Options]->setEnabled(bool(services_.showOptions) && !modalOpen);
    commands_[About]->setEnabled(!modalOpen);
    const bool editable = services_.listSheets != nullptr;
    const std::size_t selected = listView_->SelectedRows().size();
    commands_[Edit]->setEnabled(editable && listView_->IsCommandEnabled(Edit));
    // Delete needs a selected row but, unlike Edit and New, no list sheets service.
    commands_[Delete]->setEnabled(selected >= 1);
    commands_[New]->setEnabled(editable);
    const CMailListView::ViewMode mode = listView_->GetViewMode();
    commands_[LargeIcons]->setChecked(mode == CMailListView::LargeIcons);
    commands_[SmallIcons]->setChecked(mode == CMailListView::SmallIcons);
    commands_[List]->setChecked(mode == CMailListView::ListMode);
    commands_[Details]->setChecked(mode == CMailListView::Details);
    // Auto arrange applies to the two icon modes. In list and details mode it is greyed and shown
    // unchecked, whatever the view's own flag says.
    const bool icons = mode == CMailListView::LargeIcons || mode == CMailListView::SmallIcons;
    commands_[AutoArrange]->setEnabled(icons);
    commands_[AutoArrange]->setChecked(icons && listView_->IsAutoArrange());
    const MailingListModel::SortKey key = listView_->Model().GetSortKey();
    commands_[SortByName]->setChecked(key == MailingListModel::SortByName);
    commands_[SortByDescription]->setChecked(key == MailingListModel::SortByDescription);
}

void CMainFrame::SetPane(QLabel* pane, const std::string& text)
{
    // One line of the status bar: a long error would widen the window past the screen. The
    // tooltip shows more of it.
    constexpr ShownTextBound kPaneBound{200, 1};
    const QString wanted = QString::fromStdString(ShownText(text, kPaneBound));
    // An unchanged text is not set again, since successive status codes can leave a pane as it is.
    if (pane->text() != wanted)
        pane->setText(wanted);
}

// Apply runs first because the pane texts come from the state it updates. Its result is true when
// a cycle has ended, which also starts the wait after which OnSummaryTimer replaces the summary.
void CMainFrame::ShowServerStatus(int code, int value)
{
    const bool startTimer = status_.Apply(code, value);
    SetPane(messagePane_, status_.MessagePane());
    SetPane(statusPane_, status_.StatusPane());
    if (startTimer) { // a cycle ended: its error, or none, is what the window shows from now
        // Starting a running timer begins its wait anew: if a second cycle ends 3 seconds after
        // the first, the pane changes 5 seconds after the second, not 2.
        summaryTimer_->start();
        ShowCycleError();
    }
    UpdateCommands();
}

void CMainFrame::NoteLoggedError(const std::string& message)
{
    // Reached through the sink's queued call and so in the frame's own thread, which lets it
    // change status_ without a lock.
    status_.NoteError(message);
}

void CMainFrame::ShowCycleError()
{
    // An empty text means the cycle had no error. The icon is then hidden and the tray's tooltip
    // goes back to the program's name, so an earlier failure does not linger after a good cycle.
    const std::string& error = status_.CycleError();
    errorIcon_->setVisible(!error.empty());
    errorIcon_->setToolTip(PlainToolTip(error));
    messagePane_->setToolTip(PlainToolTip(error));
    // Qt reads a tooltip as markup only when its first line looks like markup, and this one's
    // first line is the program's own.
    trayIcon_->setToolTip(error.empty() ? QString("Pursuivo ")
                                        : "Pursuivo: the last mail cycle failed\n" +
                                              ShownLabelText(error));
}

void CMainFrame::OnSummaryTimer()
{
    // The timer is single-shot, but this method is public: when it is called directly, stopping
    // cancels the timeout still pending.
    summaryTimer_->stop();
    status_.SummaryShown();
    SetPane(messagePane_, status_.MessagePane());
}

// Dispatches by id without looking at the action's enabled state. Empty hooks and services make
// their commands do nothing, and nested calls occur, as when the New dialog leads to Compose.
void CMainFrame::RunCommand(int id)
{
    using namespace MainFrameCommand;
    switch (id) {
    case New:
        RunNewDialog();
        break;
    case Edit:
    case Delete:
    case kCloneCommand:
        // The list view carries out the commands that concern its selected items.
        listView_->ExecuteCommand(id);
        break;
    case Start:
        if (hooks_.startEngine)
            hooks_.startEngine();
        break;
    case Stop:
        if (hooks_.stopEngine)
            hooks_.stopEngine();
        break;
    case SendReceive:
        if (hooks_.runCycleNow)
            hooks_.runCycleNow();
        break;
    case Options:
        if (services_.showOptions)
            services_.showOptions(this);
        break;
    case Backup:
        if (services_.showBackupRestore)
            services_.showBackupRestore(this);
        break;
    case Help: {
        // The command is the frame's own: the focus counts only inside the frame.
        QWidget* focus = QApplication::focusWidget();
        WinHelp(HelpContextAt(focus && focus->window() == this ? focus : this));
        break;
    }
    case HelpContents:
        OpenHelpContents();
        break;
    case About: {
        CAboutDlg about(this);
        about.exec();
        break;
    }
    case Exit:
        // Only asks to close: closeEvent may still refuse, and the frame then carries on as
        // before.
        close();
        break;
    case Open:
        // Also ends a maximized state, so the window comes back at its normal size. Showing the
        // editor windows undoes the hiding done in changeEvent.
        showNormal();
        activateWindow();
        if (hooks_.showEditorWindows)
            hooks_.showEditorWindows(true);
        break;
    case LargeIcons:
    case SmallIcons:
    case List:
    case Details:
    case CycleView:
    case AutoArrange:
    case SortByName:
    case SortByDescription:
        RunViewCommand(id);
        break;
    // Commands without a case above, such as Compose and EventLog, go on to the application
    // object.
    default:
        if (hooks_.runAppCommand)
            hooks_.runAppCommand(id);
        break;
    }
    // Comes after the dialogs run above have returned, so Options and About are enabled again if
    // no other modal dialog is open.
    UpdateCommands();
}

void CMainFrame::RunNewDialog()
{
    // Declared before the dialog because the dialog keeps a reference to it and so has to be
    // destroyed first.
    CNewItemEditor editor;
    const std::vector<std::shared_ptr<CNewItem>> kinds = listView_->GetNewItemKinds();
    for (const std::shared_ptr<CNewItem>& kind : kinds)
        editor.AddItem(kind);
    // The list view's first kind is preselected, or nothing when it offers none; the broadcast
    // entry added next is last and is not preselected.
    editor.SetInitialSelection(kinds.empty() ? nullptr : kinds.front());
    editor.AddItem(MakeNewBroadcast([this] { RunCommand(MainFrameCommand::Compose); }));
    // The dialog starts the editor in its constructor and shows the items then, so each AddItem
    // call has to come before this line. A click on a kind also creates the item from within the
    // dialog, before exec returns.
    CNewItemDialog dialog(editor, this);
    if (newDialogRunner_ ? newDialogRunner_(dialog) : dialog.exec() == QDialog::Accepted)
        editor.GetSelected();
}

void CMainFrame::OnItemDoubleClicked()
{
    RunCommand(MainFrameCommand::Edit);
}

// Delete and Backspace act alike, as do Return and the keypad's Enter. Both pairs go through
// RunCommand, so a key takes the same path as the menu command.
void CMainFrame::OnKeyDown(int key)
{
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace)
        RunCommand(MainFrameCommand::Delete);
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        RunCommand(MainFrameCommand::Edit);
    else if (key == Qt::Key_Menu)
        listView_->ShowContextMenu();
}

void CMainFrame::RunViewCommand(int id)
{
    using namespace MainFrameCommand;
    using Mode = CMailListView::ViewMode;
    const MailingListModel::SortKey key = listView_->Model().GetSortKey();
    switch (id) {
    case LargeIcons:
        listView_->SetViewMode(Mode::LargeIcons);
        break;
    case SmallIcons:
        listView_->SetViewMode(Mode::SmallIcons);
        break;
    case List:
        listView_->SetViewMode(Mode::ListMode);
        break;
    case Details:
        listView_->SetViewMode(Mode::Details);
        break;
    case CycleView: {
        // Large icons, small icons, list, details, and round again.
        static constexpr Mode next[] = {Mode::SmallIcons, Mode::LargeIcons, Mode::ListMode,
                                        Mode::Details};
        // The table is indexed by the current mode's numeric value and holds the mode that follows
        // it. Its order therefore follows the ViewMode enum, not the round, and has to change with
        // the enum.
        listView_->SetViewMode(next[listView_->GetViewMode()]);
        break;
    }
    case AutoArrange:
        listView_->SetAutoArrange(!listView_->IsAutoArrange());
        break;
    case SortByName:
        // The second argument is true when the list changes over to this key and false when it is
        // already sorted by it. The key was read before the switch, so it is the one in force
        // before this command.
        listView_->SortBy(MailingListModel::SortByName, key != MailingListModel::SortByName);
        break;
    case SortByDescription:
        listView_->SortBy(MailingListModel::SortByDescription,
                          key != MailingListModel::SortByDescription);
        break;
    }
    UpdateCommands();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // An empty hook counts as no open editors.
    const bool editorsOpen = hooks_.openEditorWindowCount && hooks_.openEditorWindowCount() > 0;
    const int answer =
        ShowMessageWithContent(this, kExitQuestion, editorsOpen ? kExitNoteWithEditors : kExitNote,
                               MB_ICONQUESTION | MB_YESNO);
    // Any answer but Yes keeps the program running, with the engine untouched and nothing saved.
    if (answer != IDYES) {
        event->ignore();
        return;
    }
    if (hooks_.stopEngine)
        hooks_.stopEngine();
    SaveLayoutWhenWanted();
    // Set only once Yes was chosen, so ExitChosen tells a confirmed exit from other ways the
    // window may go.
    exitChosen_ = true;
    event->accept();
    // The program ends here, whatever else is open: editor windows and the event viewer are
    // top-level windows too, so Qt would not end the loop when this one closes.
    QCoreApplication::exit(0);
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Passes only a change that ends minimized; restoring or maximizing stops here.
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Without a system tray a hidden window would leave the user no icon to bring it back with, so
    // it stays minimized in the ordinary way.
    if (!GetSettingInt(Settings::Execution::MinimizeToTray) ||
        !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // Hidden after the state change has finished, so that the window system sees it minimised.
    QTimer::singleShot(0, this, [this] {
        hide();
        if (hooks_.showEditorWindows)
            hooks_.showEditorWindows(false);
    });
}

void CMainFrame::RestoreLayout()
{
    const int left = GetSettingInt(Settings::Layout::Left);
    const int top = GetSettingInt(Settings::Layout::Top);
    if (left == kPositionNotSaved || top == kPositionNotSaved) {
        // Never placed: a fixed first size is a stamp on a large screen, so the screen decides.
        PlaceCentredOnScreen(*this, kFirstShareOfScreen, kFirstShareOfScreen);
    } else {
        resize(GetSettingInt(Settings::Layout::Width), GetSettingInt(Settings::Layout::Height));
        move(left, top);
    }
    // A negative saved value is raised to 0, because -1 in this field means that no position is
    // waiting.
    pendingSplitterPos_ = std::max(0, GetSettingInt(Settings::Layout::SplitterPos));
    ApplySplitterPos();
}

void CMainFrame::ApplySplitterPos()
{
    if (pendingSplitterPos_ < 0)
        return;
    // Worked with a handle of 5: height 600 and position 200 give a total of 595 and sizes of 200
    // and 395. Before the layout, with a height of 30, the total is max(25, 201) = 201 and the
    // sizes 200 and 1, so the lower size stays positive until showEvent applies the position
    // again.
    const int total =
        std::max(splitter_->height() - splitter_->handleWidth(), pendingSplitterPos_ + 1);
    splitter_->setSizes({pendingSplitterPos_, total - pendingSplitterPos_});
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The splitter has its height only once the window is laid out for its first show.
    ApplySplitterPos();
    // Cleared after the first show, so that coming back from the tray does not undo a splitter
    // position the user has since chosen.
    pendingSplitterPos_ = -1;
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // A shrinking frame takes the height from the list first: the status view keeps about 44
    // pixels.
    constexpr int kStatusViewKeeps = 44;
    // Before the window shows, the splitter's sizes are not yet those of the real layout.
    if (!isVisible())
        return;
    const QList<int> sizes = splitter_->sizes();
    // The count is checked before indexing. A status view above 44 pixels is left alone; a smaller
    // one, even one collapsed to 0, is brought back up on the next resize.
    if (sizes.size() != 2 || sizes[1] > kStatusViewKeeps)
        return;
    // Sizes of 300 and 20 become 276 and 44. If both together have only 30, the list gets 0 and
    // the status view the whole 30.
    const int listHeight = std::max(0, sizes[0] + sizes[1] - kStatusViewKeeps);
    splitter_->setSizes({listHeight, sizes[0] + sizes[1] - listHeight});
}

void CMainFrame::SaveLayout()
{
    // A window hidden in the tray counts as minimized, and both are saved as hidden.
    const bool minimized = isMinimized() || !isVisible();
    const int state = minimized ? kShowHidden : isMaximized() ? kShowMaximized : kShowNormal;
    SetSettingInt(state, Settings::Layout::State);
    // The rectangle is written only in the normal state, so a maximized or minimized window keeps
    // the last normal one in the settings. x() and y() include the window's frame as move()
    // expects, width() and height() exclude it as resize() expects.
    if (!minimized && !isMaximized()) {
        SetSettingInt(x(), Settings::Layout::Left);
        SetSettingInt(y(), Settings::Layout::Top);
        SetSettingInt(width(), Settings::Layout::Width);
        SetSettingInt(height(), Settings::Layout::Height);
    }
    // Saved in whatever state the window is; value(0) gives 0 if the splitter has no children.
    SetSettingInt(splitter_->sizes().value(0), Settings::Layout::SplitterPos);
}

void CMainFrame::ShowAtStartup()
{
    // Done before any show, so the window opens in its place, and a maximized one has the saved
    // rectangle to return to.
    RestoreLayout();
    listView_->RestoreLayout();
    const int state = GetSettingInt(Settings::Layout::State);
    // Starts in the tray alone; the splitter position keeps waiting for the first real show.
    // Without a tray the hidden state falls through to a minimized window, so that the user can
    // still reach it.
    if (state == kShowHidden && QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (state == kShowHidden || state == kShowMinimized || state == kMinimize ||
        state == kShowMinNoActive)
        showMinimized();
    else if (state == kShowMaximized)
        showMaximized();
    else
        show();
}
