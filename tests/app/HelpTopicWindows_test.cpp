// Every help page against its window: each window of the topic table is built here over the
// engine's real stores in the test's data folder, as the program builds it; it carries its topic's
// help context (F1 in it opens that topic), and every label its page names ("{Label}",
// "{Label@TOPIC}") is shown in that window under that text. With PURSUIVO_HELP_DUMP set, the
// labels of every window are printed, for writing the pages.
#include "app/ListEntryDialogs.h"
#include "app/ListPageMakers.h"
#include "clicktracking/LinkEditor.h"
#include "controls/AddressesDialog.h"
#include "controls/DialogHelp.h"
#include "controls/NameDetailsDialog.h"
#include "controls/PropertySheetExt.h"
#include "controls/Separator.h"
#include "controls/UrlLink.h"
#include "controls/WaitDialog.h"
#include "controls/WordsDialog.h"
#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "datalayer/CMessageInMem.h"
#include "datalayer/CRuleInMem.h"
#include "editors/IncomingMailAccountEditor.h"
#include "editors/ListIncomingMailSettingsEditor.h"
#include "editors/MemberCustomFieldsManagementEditor.h"
#include "editors/OutgoingMailAccountEditor.h"
#include "editors/ReceiveDaemonEditor.h"
#include "editors/SendDaemonEditor.h"
#include "editors/ThrottleEditor.h"
#include "engine/DataFieldEnumerators.h"
#include "engine/EngineRegistry.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "gui/help/HelpPages.h"
#include "gui/help/HelpTopics.h"
#include "gui/mainframe/CMainFrame.h"
#include "gui/options/DataArchiveDialog.h"
#include "gui/options/MaintenanceDialog.h"
#include "gui/options/OptionsDialog.h"
#include "gui/options/TextFieldDialogs.h"
#include "gui/shell/SetupWizard.h"
#include "gui/status/CLogDetailsWindow.h"
#include "gui/status/LinkEditorDialog.h"
#include "gui/status/TrackingStatusPage.h"
#include "jobdaemon/JobManagerStore.h"
#include "lists/CConditionsDialog.h"
#include "lists/CCustomFieldDialog.h"
#include "lists/CFindMemberDialog.h"
#include "lists/CFollowUpOptionsDialog.h"
#include "lists/CImportFromListDialog.h"
#include "lists/CImportMembersDialog.h"
#include "lists/CListPropertySheet.h"
#include "lists/CListScheduleDialog.h"
#include "lists/CListSelectionDialog.h"
#include "lists/CMemberCustomFieldsMgmntDialog.h"
#include "lists/CParseFieldPropertiesDialog.h"
#include "lists/CParsingProperties.h"
#include "lists/DownloadSampleMessageDlg.h"
#include "lists/ForwardOptionsDialog.h"
#include "lists/ListPageServices.h"
#include "lists/ListSheetPages.h"
#include "lists/MemberReportDialog.h"
#include "lists/MessagePartDialog.h"
#include "lists/ReplaceMemberDialog.h"
#include "lists/ReplyThrottleDialog.h"
#include "lists/ReportOptionsDialogs.h"
#include "mailaccounts/BounceHandlingDialog.h"
#include "mailaccounts/IncomingAccountDialogs.h"
#include "mailaccounts/MailAccountsDialog.h"
#include "mailaccounts/OutgoingAccountAdvancedDialog.h"
#include "mailaccounts/OutgoingAccountDialog.h"
#include "mailaccounts/OutgoingAccountTestDialog.h"
#include "mailaccounts/PopAuthDialog.h"
#include "mailaccounts/ThrottleRuleDialog.h"
#include "memberdaemon/MemberRecord.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "messageeditor/AttachmentsDialog.h"
#include "messageeditor/BroadcastEditorWindows.h"
#include "messageeditor/InsertDialogs.h"
#include "messageeditor/MessageDeliveryOptionsDialog.h"
#include "messageeditor/MessageEditorWindow.h"
#include "messageeditor/MessageOptionsDialog.h"
#include "messageeditor/PropertyDialog.h"
#include "messageeditor/RecipientMailingListsDlg.h"
#include "messageeditor/TestSending.h"
#include "receivedaemon/Configurators.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/PopAccount.h"
#include "support/TestSupport.h"
#include "utility/runtime/MessageBox.h"

#include "../controls/QtTestApplication.h"
#include "../messageeditor/TextHtmlEditor.h"
#include "DialogWay.h"
#include "ProgramStores.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocumentFragment>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>

namespace {

// ---------------------------------------------------------------------------------------------
// The labels a window shows.

// A label as a reader reads it: without its mnemonic, shortcut, trailing colon or ellipsis.
QString ReadLabel(QString text)
{
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    text.replace("&&", QChar(1));
    text.remove('&');
    text.replace(QChar(1), '&');
    if (const int tab = text.indexOf('\t'); tab >= 0)
        text.truncate(tab);
    text = text.simplified();
    // A button that shows or hides a part reads as its name ("Details >>", "<< Details").
    if (text.startsWith("<< "))
        text.remove(0, 3);
    if (text.endsWith(" >>"))
        text.chop(3);
    text.replace("( ", "(");
    text.replace(" )", ")");
    for (bool trimmed = true; trimmed;) {
        trimmed = false;
        for (const QString& end : {QString("..."), QString(QChar(0x2026)), QString(":")}) {
            if (text.endsWith(end)) {
                text.chop(end.size());
                text = text.simplified();
                trimmed = true;
            }
        }
    }
    return text;
}

int OwnContext(const QWidget& widget)
{
    return HelpContextOf(&widget);
}

void AddActionTexts(const QList<QAction*>& actions, std::set<QString>& labels)
{
    for (QAction* action : actions) {
        labels.insert(ReadLabel(action->text()));
        if (QMenu* menu = action->menu()) {
            labels.insert(ReadLabel(menu->title()));
            AddActionTexts(menu->actions(), labels);
        }
    }
}

void AddItemTexts(const QAbstractItemModel& model, const QModelIndex& parent,
                  std::set<QString>& labels, int depth)
{
    for (int row = 0; row < std::min(model.rowCount(parent), 200); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column)
            labels.insert(ReadLabel(model.index(row, column, parent).data().toString()));
        if (depth < 3)
            AddItemTexts(model, model.index(row, 0, parent), labels, depth + 1);
    }
}

QString TextOf(const QWidget& widget)
{
    if (auto* label = qobject_cast<const QLabel*>(&widget))
        return ReadLabel(label->text());
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return ReadLabel(button->text());
    if (auto* heading = dynamic_cast<const CStaticSeparator*>(&widget))
        return ReadLabel(heading->Text());
    return {};
}

// A row of a layout reads as one text too ("Reply with a" and the link "message").
void AddRowTexts(const QLayout& layout, std::set<QString>& labels)
{
    auto* box = qobject_cast<const QBoxLayout*>(&layout);
    QStringList row;
    for (int index = 0; index < layout.count(); ++index) {
        QLayoutItem* item = layout.itemAt(index);
        if (item->layout())
            AddRowTexts(*item->layout(), labels);
        if (item->widget() && !TextOf(*item->widget()).isEmpty())
            row.append(TextOf(*item->widget()));
    }
    if (box && (box->direction() == QBoxLayout::LeftToRight) && row.size() > 1)
        labels.insert(ReadLabel(row.join(' ')));
}

// Every text of the widget and the widgets inside it, but for parts that carry a help context of
// their own, which are other topics' windows (a sheet's other pages, a pane of the main window).
void AddLabels(const QWidget& widget, int context, std::set<QString>& labels,
               const std::set<const QWidget*>& skipped = {})
{
    if (widget.isWindow() || OwnContext(widget) != 0)
        labels.insert(ReadLabel(widget.windowTitle()));
    labels.insert(TextOf(widget));
    if (auto* box = qobject_cast<const QGroupBox*>(&widget))
        labels.insert(ReadLabel(box->title()));
    if (auto* tabs = qobject_cast<const QTabWidget*>(&widget))
        for (int index = 0; index < tabs->count(); ++index)
            labels.insert(ReadLabel(tabs->tabText(index)));
    if (auto* tabs = qobject_cast<const QTabBar*>(&widget))
        for (int index = 0; index < tabs->count(); ++index)
            labels.insert(ReadLabel(tabs->tabText(index)));
    if (auto* combo = qobject_cast<const QComboBox*>(&widget))
        for (int index = 0; index < combo->count(); ++index)
            labels.insert(ReadLabel(combo->itemText(index)));
    if (auto* edit = qobject_cast<const QLineEdit*>(&widget))
        labels.insert(ReadLabel(edit->placeholderText()));
    if (auto* menu = qobject_cast<const QMenu*>(&widget))
        labels.insert(ReadLabel(menu->title()));
    if (auto* view = qobject_cast<const QAbstractItemView*>(&widget); view && view->model()) {
        const QAbstractItemModel& model = *view->model();
        for (int column = 0; column < model.columnCount(); ++column)
            labels.insert(ReadLabel(model.headerData(column, Qt::Horizontal).toString()));
        AddItemTexts(model, QModelIndex(), labels, 0);
    }
    AddActionTexts(widget.actions(), labels);
    if (widget.layout())
        AddRowTexts(*widget.layout(), labels);
    for (QObject* child : widget.children()) {
        auto* part = qobject_cast<QWidget*>(child);
        if (!part || (part->isWindow() && !qobject_cast<QMenu*>(part)))
            continue;
        const int own = OwnContext(*part);
        if ((own == 0 || own == context) && !skipped.count(part))
            AddLabels(*part, context, labels, skipped);
    }
}

// The part of a window that shows a topic: the widget that carries the topic's context.
QWidget* TopicPart(QWidget& window, int context)
{
    if (OwnContext(window) == context)
        return &window;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (OwnContext(*widget) == context)
            return widget;
    return nullptr;
}

// A sheet builds every page, then shows the one of the topic: its Help then opens that page's.
void ShowPageOf(QWidget& window, QWidget& part)
{
    auto* sheet = dynamic_cast<CPropertySheetExt*>(&window);
    if (!sheet)
        return;
    for (int page = sheet->PageCount() - 1; page >= 0; --page)
        sheet->SetActivePage(page);
    for (int page = 0; page < sheet->PageCount(); ++page)
        if (sheet->Page(page) == &part || sheet->Page(page)->isAncestorOf(&part))
            sheet->SetActivePage(page);
}

// ---------------------------------------------------------------------------------------------
// The program's stores and the windows over them.

// Message boxes take their default answer and are kept.
std::vector<std::string> shownBoxes;
int AnswerBox(MessageBoxRequest& request)
{
    shownBoxes.push_back(request.mainInstruction);
    return MessageBoxButtons(request.flags).front().id;
}

class NoRules : public ThrottleRuleEditor::Host {
public:
    void SetRule(int, const JobDaemon::ThrottleRule&) override {}
};

class NoEditorHost : public CMessageEditorWindow::Host {
public:
    void OnCommit(CMimeMessageComposer&, CMessageEditorWindow&) override {}
    void OnClose(CMessageEditorWindow&) override {}
    std::shared_ptr<CDataFieldsEnumerator> GetDataFields() override
    {
        return MakeCommonDataFields();
    }
    void OnTestMailing(CMimeMessageComposer&, CMessageEditorWindow&) override {}
    bool CanTestMailing() override { return true; }
};

class AcceptAll : public IListEntryDialogs::Verifier {
public:
    bool Verify(const std::string&, std::string&) override { return true; }
};

class NoFilters : public DataLayer::IActionReportFilters {
public:
    void SetEmailFilter(const std::string&, bool) override {}
    void SetSourceFilter(const std::string&, bool) override {}
    void SetTypeFilter(const std::string&, bool) override {}
};

// The engine as the program puts it together, before its stores are first used.
EngineRegistry& Installed(EngineRegistry& registry)
{
    InstallEngine(registry);
    RegisterListPageMakers();
    return registry;
}

// The program's engine over the test's data folder, with a mailing list that has a subscriber, an
// autoresponder, an incoming account and an outgoing server.
class ProgramData {
public:
    ProgramData()
        : newsletter(NewList(registry, "Newsletter", DataLayer::kindMailingList)),
          away(NewList(registry, "Away", DataLayer::kindAutoresponder))
    {
        SetMessageBoxHook(&AnswerBox);
        MemberDaemon::MemberRecord member;
        member.SetEmail("ann@example.com");
        member.SetFirstName("Ann");
        member.SetActive(true);
        newsletter.GetMembers().Insert(member);
        auto account = GetIncomingMailManager(registry).GetAccountMapper().CreatePopAccount();
        dynamic_cast<ReceiveDaemon::EmailAddressConfigurator&>(*account).SetEmailAddress(
            "list@example.com");
        dynamic_cast<ReceiveDaemon::HostConfigurator&>(*account).SetHostName("pop.example.com");
        account->SetLogin("list");
        account->SetDisplayName("Lists");
        account->Save();
        accountId = GetIncomingMailManager(registry).GetAccountMapper().GetAccountIds().back();
        auto server = outgoing.CreateAccountEditor();
        server->SetHostName("smtp.example.com");
        server->Save();
        serverId = server->GetAccountId();
    }
    ~ProgramData() { SetMessageBoxHook(nullptr); }

    std::unique_ptr<OutgoingMailAccountEditor> ServerEditor()
    {
        return std::unique_ptr<OutgoingMailAccountEditor>(
            dynamic_cast<OutgoingMailAccountEditor*>(outgoing.EditAccount(serverId).release()));
    }

    EngineRegistry& registry = Installed(EngineRegistry::Instance());
    JobDaemon::JobManager& jobs = JobDaemon::GetJobManager(registry);
    ReceiveDaemonEditor incoming{GetIncomingMailManager(registry).GetAccountMapper()};
    OutgoingMailSettingsEditor outgoing{GetRegistrySendDaemon(registry),
                                        jobs.GetDeliveryThrottle()};
    DataLayer::CMailingList newsletter;
    DataLayer::CMailingList away;
    std::int64_t accountId = -1;
    std::string serverId;
};

ProgramData& Data()
{
    static ProgramData* data = new ProgramData; // the registry it uses is never destroyed either
    return *data;
}

using Inspect = std::function<void(QWidget& window)>;
using WindowBuilder = std::function<void(const Inspect& inspect)>;

// Shows a window built here, hands it over, and destroys it.
template <typename Window> void ShowBuilt(std::unique_ptr<Window> window, const Inspect& inspect)
{
    window->show();
    QApplication::processEvents();
    inspect(*window);
}

// Runs `open`, which shows a modal window; once that window is up it is handed over and closed.
void InspectModal(const std::function<void()>& open, const Inspect& inspect)
{
    EXPECT_TRUE(roundtrip::WithDialog(open, {}, inspect, false)) << "the window opened and closed";
}

std::unique_ptr<CListPropertySheet> ListSheet(const DataLayer::CMailingList& list)
{
    auto sheet = std::make_unique<CListPropertySheet>(list, nullptr, 0, false, &CreateListPage);
    sheet->show();
    for (int page = sheet->PageCount() - 1; page >= 0; --page)
        sheet->SetActivePage(page);
    return sheet;
}

// A window opened from a control of a list sheet's page.
void FromListPage(const DataLayer::CMailingList& list, const char* page, const char* control,
                  const Inspect& inspect)
{
    auto sheet = ListSheet(list);
    QWidget* found = sheet->findChild<QWidget*>(page);
    ASSERT_NE(found, nullptr) << page;
    QWidget* trigger = found->findChild<QWidget*>(control);
    ASSERT_NE(trigger, nullptr) << control;
    InspectModal(
        [trigger] {
            if (auto* link = dynamic_cast<CURLLink*>(trigger))
                link->Activate();
            else if (auto* button = qobject_cast<QAbstractButton*>(trigger))
                button->click();
        },
        inspect);
}

void FromAction(QWidget& window, const char* action, const Inspect& inspect)
{
    QAction* found = window.findChild<QAction*>(action);
    ASSERT_NE(found, nullptr) << action;
    InspectModal([found] { found->trigger(); }, inspect);
}

template <typename Dialog, typename... Arguments> WindowBuilder Built(Arguments... arguments)
{
    return
        [=](const Inspect& inspect) { ShowBuilt(std::make_unique<Dialog>(arguments...), inspect); };
}

// The list view's sheets, as the program's: the list component's sheet.
class ListSheets : public IListSheets {
public:
    bool EditList(int listIndex, int firstPage, bool isNew, QWidget* owner) override
    {
        return EditListInSheet(Data().registry.GetMailingLists().GetAt(listIndex), firstPage, isNew,
                               owner);
    }
};

// The main window as the program makes it: over the engine's stores, with the click-tracking page
// and its commands' windows.
std::unique_ptr<CMainFrame> MainFrame()
{
    ApplicationServices services;
    services.createClickTrackingPage = &CreateClickTrackingPage;
    services.listSheets = std::make_shared<ListSheets>();
    services.messageEditors = std::make_shared<CBroadcastEditorWindows>();
    // The engine must be installed (by Data()) before the status view's sources read it; the
    // order in which one call's arguments are evaluated is unspecified.
    DataLayer::CMailingLists& lists = Data().registry.GetMailingLists();
    return std::make_unique<CMainFrame>(services, DefaultMainFrameHooks(), lists,
                                        DefaultStatusViewSources());
}

std::unique_ptr<COptionsDialog> OptionsSheet()
{
    return std::make_unique<COptionsDialog>(nullptr, 0, OptionsHooks{},
                                            Data().registry.GetBlockedAddresses(),
                                            Data().registry.GetBannedContent());
}

// The sheet with its Dial-up page, which shows only while a dial-up helper can run: the helper
// here lists no connections.
void OptionsSheetWithDialUp(const Inspect& inspect)
{
    SetSettingString("/bin/true", Settings::Connection::DialUpHelper);
    ShowBuilt(OptionsSheet(), inspect);
    SetSettingString("", Settings::Connection::DialUpHelper);
}

void MailAccountsSheet(const Inspect& inspect)
{
    ShowBuilt(std::make_unique<CMailAccountsDialog>(Data().incoming, Data().outgoing, Data().jobs,
                                                    Data().registry.GetMailingLists(), nullptr, 0),
              inspect);
}

void EditorWindow(const Inspect& inspect)
{
    NoEditorHost host;
    ShowBuilt(std::make_unique<CMessageEditorWindow>(
                  0, &host, nullptr,
                  [](QWidget* parent) { return std::make_unique<TextHtmlEditor>(parent); }),
              inspect);
}

void FromServerEditor(
    const std::function<std::unique_ptr<QWidget>(OutgoingMailAccountEditor&)>& make,
    const Inspect& inspect)
{
    auto editor = Data().ServerEditor();
    ShowBuilt(make(*editor), inspect);
}

DataLayer::CRuleInMem rule;
DataLayer::CMessageInMem part;
DataLayer::CFollowUpInMem followUp;
DataLayer::CCustomFieldInMem customField;
std::vector<std::string> strings;
std::string first = "Ann", middle, last;
ListScheduleValues schedule;
std::int64_t replyInterval = 0;
unsigned sortKey = 0;
ParseFieldRule parseRule;
NoFilters noFilters;
CMessage attachmentsMessage;

// The window of each topic that a test can build, as the program opens it.
const std::map<std::string, WindowBuilder>& Builders()
{
    static const std::map<std::string, WindowBuilder> builders = {
        {"IDR_MAINFRAME", [](const Inspect& inspect) { ShowBuilt(MainFrame(), inspect); }},
        {"IDD_LOGVIEW", [](const Inspect& inspect) { ShowBuilt(MainFrame(), inspect); }},
        {"IDC_HOW_USE_TRACKING_LINKS",
         [](const Inspect& inspect) { ShowBuilt(MainFrame(), inspect); }},
        {"IDD_NEW_ITEM",
         [](const Inspect& inspect) {
             auto frame = MainFrame();
             frame->show();
             FromAction(*frame, "actionNew", inspect);
         }},
        {"IDD_LOGDETAILSWINDOW", Built<CLogDetailsWindow>()},
        {"IDD_SERVICEPROP", [](const Inspect& inspect) { ShowBuilt(OptionsSheet(), inspect); }},
        {"IDD_BLOCKEDPROP", [](const Inspect& inspect) { ShowBuilt(OptionsSheet(), inspect); }},
        {"IDD_GENERALPROP", [](const Inspect& inspect) { ShowBuilt(OptionsSheet(), inspect); }},
        {"IDD_CONNECTIONPROP", &OptionsSheetWithDialUp},
        {"IDD_MAINTENANCE", Built<CMaintenanceDialog>()},
        {"IDD_EMAIL_ADDRESS", Built<CEmailAddressDialog>(std::string("ann@example.com"))},
        {"IDD_EMAIL_ADDRESSES",
         [](const Inspect& inspect) {
             InspectModal(
                 [] {
                     ListEntryDialogs dialogs;
                     AcceptAll verifier;
                     std::vector<std::string> entries;
                     dialogs.RunListEntryDialog(kEmailAddressesEntryDialogId, nullptr, ",",
                                                verifier, entries);
                 },
                 inspect);
         }},
        {"IDD_SETUP_ONE", Built<CInitialSetupWizard>(static_cast<QWidget*>(nullptr))},
        {"IDD_DATA_ARCHIVE",
         Built<CDataArchiveDialog>(std::shared_ptr<IBackupRestore>(), std::function<void()>())},
        {"IDD_WAIT", Built<CWaitDlg>()},
        {"IDD_LINK_PROPERTIES",
         [](const Inspect& inspect) {
             LinkTracker::CLinkEditor editor{LinkTracker::CLink()};
             ShowBuilt(std::make_unique<CLinkEditorDialog>(editor), inspect);
         }},
        // Lists and their subscribers.
        {"IDD_LISTGENERAL",
         [](const Inspect& inspect) { ShowBuilt(ListSheet(Data().newsletter), inspect); }},
        {"IDD_LISTMEMBERS",
         [](const Inspect& inspect) { ShowBuilt(ListSheet(Data().newsletter), inspect); }},
        {"IDD_LISTFOLLOWUPS",
         [](const Inspect& inspect) { ShowBuilt(ListSheet(Data().newsletter), inspect); }},
        {"IDD_LISTADDLEAD",
         [](const Inspect& inspect) { ShowBuilt(ListSheet(Data().newsletter), inspect); }},
        {"IDD_LISTLEADREMOVAL",
         [](const Inspect& inspect) { ShowBuilt(ListSheet(Data().newsletter), inspect); }},
        {"IDD_LISTMAIL",
         [](const Inspect& inspect) { ShowBuilt(ListSheet(Data().newsletter), inspect); }},
        {"IDD_LISTCUSTOMFIELDS",
         [](const Inspect& inspect) { ShowBuilt(ListSheet(Data().newsletter), inspect); }},
        {"IDD_LISTSTATISTICS",
         [](const Inspect& inspect) { ShowBuilt(ListSheet(Data().newsletter), inspect); }},
        {"IDD_LISTAUTOREPLY",
         [](const Inspect& inspect) { ShowBuilt(ListSheet(Data().away), inspect); }},
        {"IDD_LISTSCHEDULE", Built<CListScheduleDialog>(&schedule)},
        {"IDD_ADDRESSES",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CAddressesDialog>(strings), inspect);
         }},
        {"IDD_SUBJECTWORDS",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CSubjectWordsDialog>(strings, WordFlags{}), inspect);
         }},
        {"IDD_BODYWORDS",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CBodyWordsDialog>(strings, WordFlags{}), inspect);
         }},
        {"IDD_IMPORTLIST",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CImportFromListDialog>(
                           Data().newsletter, Data().registry.GetMailingLists(), nullptr),
                       inspect);
         }},
        {"IDD_REPLACEMEMBER",
         [](const Inspect& inspect) {
             InspectModal(
                 [] {
                     AskReplaceMember("ann@example.com", "Ann", "ann@example.com", "Ann Lee",
                                      nullptr);
                 },
                 inspect);
         }},
        {"IDD_FORWARDOPTIONS",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CForwardOptionsDialog>(rule), inspect);
         }},
        {"IDD_FOOTER",
         [](const Inspect& inspect) { ShowBuilt(std::make_unique<CFooterDialog>(part), inspect); }},
        {"IDD_HEADER",
         [](const Inspect& inspect) { ShowBuilt(std::make_unique<CHeaderDialog>(part), inspect); }},
        {"IDD_FINDMEMBER", Built<CFindMemberDialog>(static_cast<QWidget*>(nullptr))},
        {"IDD_NAMEDETAILS",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CNameDetailsDialog>(first, middle, last), inspect);
         }},
        {"IDD_CUSTOMFIELD",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CCustomFieldDialog>(std::vector<std::string>{}, -1,
                                                            customField, nullptr),
                       inspect);
         }},
        {"IDD_CONDITIONS",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CConditionsDialog>(
                           Data().away, Data().registry.GetBlockedAddresses(), true, rule, nullptr),
                       inspect);
         }},
        {"IDD_FOLLOWUPLISTCONDITIONS",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CConditionsDialog>(Data().newsletter,
                                                           Data().registry.GetBlockedAddresses(),
                                                           false, rule, nullptr),
                       inspect);
         }},
        {"IDD_FOLLOWUPOPTIONS",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CFollowUpOptionsDialog>(std::vector<std::string>{},
                                                                std::vector<std::string>{}, -1,
                                                                followUp, nullptr),
                       inspect);
         }},
        {"IDD_OUT_MSG_STATS",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CMessageEventsReportDialog>(noFilters, true), inspect);
         }},
        {"IDD_OPT_IN_OUT_STATS",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<COptInOutEventsReportDialog>(noFilters), inspect);
         }},
        {"IDD_MEMBER_STATS", Built<CMemberReportDialog>(std::ref(sortKey))},
        {"IDD_PARSING_FIELDS",
         [](const Inspect& inspect) {
             ShowBuilt(
                 std::make_unique<CParsingProperties>(Data().accountId, rule, nullptr, nullptr),
                 inspect);
         }},
        {"IDD_PARSE_FIELD",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CParseFieldPropertiesDialog>(
                           Data().accountId, parseRule, std::vector<std::string>{"Email"}, -1,
                           nullptr, nullptr),
                       inspect);
         }},
        {"IDD_LIST_SELECTION",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CListSelectionDialog>(Data().registry.GetMailingLists(),
                                                              std::vector<std::string>{}, nullptr),
                       inspect);
         }},
        {"IDD_MEMBER_GENERAL",
         [](const Inspect& inspect) {
             FromListPage(Data().newsletter, "subscribersPage", "add", inspect);
         }},
        {"IDD_MEMBER_FIELDS",
         [](const Inspect& inspect) {
             FromListPage(Data().newsletter, "subscribersPage", "add", inspect);
         }},
        {"IDD_MEMBER_OPT_IN_INFO",
         [](const Inspect& inspect) {
             FromListPage(Data().newsletter, "subscribersPage", "add", inspect);
         }},
        {"IDD_MEMBER_MANAGE_FIELDS",
         [](const Inspect& inspect) {
             MemberCustomFieldsManagementEditor editor(Data().newsletter.GetMembers());
             ShowBuilt(std::make_unique<CMemberCustomFieldsMgmntDialog>(editor, nullptr), inspect);
         }},
        {"IDD_DOWNLOAD_SAMPLE_MESSAGE",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CDownloadSampleMessageDlg>(
                           Data().accountId, GetIncomingMailManager(Data().registry),
                           GetListPageServices().createSampleMessageList),
                       inspect);
         }},
        {"IDD_REPLY_THROTTLE", Built<CReplyThrottleDialog>(&replyInterval)},
        {"IDD_IMPORT_MEMBERS",
         [](const Inspect& inspect) {
             auto sheet = ListSheet(Data().newsletter);
             auto* host =
                 dynamic_cast<ImportMembersHost*>(sheet->findChild<QWidget*>("subscribersPage"));
             ASSERT_NE(host, nullptr);
             const std::filesystem::path file =
                 testsupport::MakeScratchFolder("import") / "subscribers.csv";
             std::ofstream(file) << "email,name\nbob@example.com,Bob\n";
             ShowBuilt(std::make_unique<CImportMembersDialog>(
                           file.string(), *host,
                           Data().registry.GetDataFolder() / "ImportMapping.db3", nullptr),
                       inspect);
         }},
        // Mail accounts.
        {"IDD_INCOMING_MAIL_ACCOUNTS", MailAccountsSheet},
        {"IDD_OUTGOING_MAIL_ACCOUNTS", MailAccountsSheet},
        {"IDD_INCOMING_MAIL_ACCOUNT",
         [](const Inspect& inspect) {
             auto editor = Data().incoming.CreateAccountEditor();
             ShowBuilt(std::make_unique<CIncomingMailAccountDialog>(*editor), inspect);
         }},
        {"IDD_INCOMING_MAIL_ACCOUNT_ADVANCED",
         [](const Inspect& inspect) {
             auto editor = Data().incoming.CreateAccountEditor();
             ShowBuilt(std::make_unique<CIncomingMailAccountAdvancedDialog>(*editor), inspect);
         }},
        {"IDD_OUTGOING_MAIL_ACCOUNT",
         [](const Inspect& inspect) {
             FromServerEditor(
                 [](OutgoingMailAccountEditor& editor) {
                     return std::make_unique<COutgoingMailAccountDialog>(editor);
                 },
                 inspect);
         }},
        {"IDD_OUTGOING_MAIL_ACCOUNT_TEST",
         [](const Inspect& inspect) {
             FromServerEditor(
                 [](OutgoingMailAccountEditor& editor) {
                     return std::make_unique<COutgoingMailAccountTestDialog>(editor);
                 },
                 inspect);
         }},
        {"IDD_OUTGOING_MAIL_ACCOUNT_POP_AUTH",
         [](const Inspect& inspect) {
             FromServerEditor(
                 [](OutgoingMailAccountEditor& editor) {
                     return std::make_unique<COutgoingMailAccountPopAuthDialog>(editor);
                 },
                 inspect);
         }},
        {"IDD_OUTGOING_MAIL_ACCOUNT_ADVANCED_GENERAL",
         [](const Inspect& inspect) {
             FromServerEditor(
                 [](OutgoingMailAccountEditor& editor) {
                     return std::make_unique<COutgoingMailAccountAdvancedDialog>(editor);
                 },
                 inspect);
         }},
        {"IDD_OUTGOING_MAIL_ACCOUNT_ADVANCED_CONNECTION",
         [](const Inspect& inspect) {
             FromServerEditor(
                 [](OutgoingMailAccountEditor& editor) {
                     return std::make_unique<COutgoingMailAccountAdvancedDialog>(editor);
                 },
                 inspect);
         }},
        {"IDD_OUTGOING_MAIL_ACCOUNT_ADVANCED_LIMITS",
         [](const Inspect& inspect) {
             FromServerEditor(
                 [](OutgoingMailAccountEditor& editor) {
                     return std::make_unique<COutgoingMailAccountAdvancedDialog>(editor);
                 },
                 inspect);
         }},
        {"IDD_OUTGOING_MAIL_ACCOUNT_THROTTLE",
         [](const Inspect& inspect) {
             NoRules host;
             ThrottleRuleEditor editor(-1, JobDaemon::ThrottleRule(100, 60), host);
             ShowBuilt(std::make_unique<COutgoingMailAccountThrottleDialog>(editor), inspect);
         }},
        {"IDD_BOUNCING",
         [](const Inspect& inspect) {
             ListIncomingMailSettingsEditor editor(false, Data().newsletter,
                                                   Data().registry.GetDataFolder());
             ShowBuilt(std::make_unique<CBounceHandlingDialog>(editor), inspect);
         }},
        // The message editor.
        {"IDD_MESSAGE_EDITOR", EditorWindow},
        {"IDD_ATTACHMENTS",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CAttachmentsDialog>(attachmentsMessage, nullptr), inspect);
         }},
        {"IDD_MESSAGE_ADVANCED",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CMessageAdvancedDialog>(MessageOptions{}, nullptr),
                       inspect);
         }},
        {"IDD_INSERT_DATA_FIELD",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CInsertDataFieldDialog>(MakeCommonDataFields(), nullptr),
                       inspect);
         }},
        {"IDD_INSERT_LINK",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<CInsertLinkDialog>("", MakeCommonDataFields(), nullptr),
                       inspect);
         }},
        {"IDD_MESSAGE_RECIPIENT_LISTS",
         [](const Inspect& inspect) {
             auto dialog = std::make_unique<CRecipientMailingListsDlg>();
             dialog->AddMailingList("Newsletter");
             ShowBuilt(std::move(dialog), inspect);
         }},
        {"IDD_TEST_RECIPIENT", Built<CTestRecipientDialog>(static_cast<QWidget*>(nullptr))},
        {"IDD_PROPERTIES",
         Built<CPropertyDialog>(std::string("Insert Table"), static_cast<QWidget*>(nullptr))},
        {"IDD_MESSAGE_DELIVERY_OPTIONS", Built<CMessageDeliveryOptionsDialog>()},
    };
    return builders;
}

void WithWindowOf(const std::string& topic, const Inspect& inspect)
{
    const auto builder = Builders().find(topic);
    ASSERT_NE(builder, Builders().end()) << topic << " has no window that a test builds";
    builder->second(inspect);
}

std::string Joined(const std::set<QString>& labels)
{
    std::string text;
    for (const QString& label : labels)
        if (!label.isEmpty())
            text += "  {" + label.toStdString() + "}\n";
    return text;
}

// The labels of the topic's part of its window; none when the window has no such part.
std::set<QString> TopicLabels(QWidget& window, const HelpTopic& topic)
{
    std::set<QString> labels;
    QWidget* part = TopicPart(window, topic.contextId);
    EXPECT_NE(part, nullptr) << topic.name << ": no part of the window carries the topic";
    if (!part)
        return labels;
    ShowPageOf(window, *part);
    EXPECT_EQ(HelpContextAt(part), topic.contextId) << "F1 in it opens the topic";
    if (dynamic_cast<CPropertySheetExt*>(&window)) {
        EXPECT_EQ(HelpContextAt(&window), topic.contextId) << "the sheet's Help opens the page's";
    }
    AddLabels(*part, topic.contextId, labels);
    // A page's words may name its sheet's own buttons and tabs, not what the other pages show.
    if (auto* sheet = dynamic_cast<CPropertySheetExt*>(&window); sheet && part != &window) {
        std::set<const QWidget*> pages;
        for (int page = 0; page < sheet->PageCount(); ++page)
            pages.insert(sheet->Page(page));
        AddLabels(window, topic.contextId, labels, pages);
    }
    return labels;
}

const HelpTopic& TopicNamed(const std::string& name)
{
    for (const HelpTopic& topic : HelpTopics())
        if (name == topic.name)
            return topic;
    throw std::invalid_argument(name);
}

// The labels a page names, by the topic of the window they are in.
std::map<std::string, std::vector<std::string>> NamedLabels(const std::string& page)
{
    std::map<std::string, std::vector<std::string>> byWindow;
    for (const HelpLabel& label : ReadHelpLabels(PURSUIVO_HELP_TEXTS, page))
        byWindow[label.topic.empty() ? page : label.topic].push_back(label.label);
    return byWindow;
}

// ---------------------------------------------------------------------------------------------

class HelpTopicWindows : public testing::TestWithParam<std::string> {};

TEST_P(HelpTopicWindows, ThePageNamesWhatItsWindowShows)
{
    const std::string page = GetParam();
    const bool isTopic = std::any_of(HelpTopics().begin(), HelpTopics().end(),
                                     [&](const HelpTopic& topic) { return page == topic.name; });
    const auto named = NamedLabels(page);
    if (isTopic && Builders().count(page)) {
        EXPECT_TRUE(named.count(page)) << "the page names its window's fields and buttons";
    }
    for (const auto& [windowTopic, labels] : named) {
        SCOPED_TRACE(windowTopic);
        const HelpTopic& topic = TopicNamed(windowTopic);
        WithWindowOf(windowTopic, [&](QWidget& window) {
            const std::set<QString> shown = TopicLabels(window, topic);
            for (const std::string& label : labels) {
                bool found = true;
                // A page writes "&" as itself; a window's "&&" shows one.
                for (QString step : QString::fromStdString(label).split(" > "))
                    found = found && shown.count(ReadLabel(step.replace("&", "&&")));
                EXPECT_TRUE(found) << "{" << label << "} is not in the window, which shows:\n"
                                   << Joined(shown);
            }
        });
    }
}

// A window that a test builds carries its topic: F1 in it opens that topic's page.
TEST(HelpTopicWindowsContext, EveryBuiltWindowCarriesItsTopic)
{
    for (const auto& [name, builder] : Builders()) {
        SCOPED_TRACE(name);
        const HelpTopic& topic = TopicNamed(name);
        builder([&](QWidget& window) {
            const std::set<QString> labels = TopicLabels(window, topic);
            if (std::getenv("PURSUIVO_HELP_DUMP"))
                std::cout << "== " << name << "\n" << Joined(labels);
        });
    }
}

std::vector<std::string> AllPages()
{
    std::vector<std::string> pages;
    for (const HelpTopic& topic : HelpTopics())
        pages.push_back(topic.name);
    for (const HelpTutorial& tutorial : HelpTutorials())
        pages.push_back(tutorial.topic);
    return pages;
}

INSTANTIATE_TEST_SUITE_P(Pages, HelpTopicWindows, testing::ValuesIn(AllPages()),
                         [](const auto& info) { return info.param; });

} // namespace
