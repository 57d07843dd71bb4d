// The program's windows over the engine's real stores in the test's data folder, each built as
// the program builds it.
#include "ProgramWindows.h"

#include "app/ListEntryDialogs.h"
#include "app/ListPageMakers.h"
#include "clicktracking/LinkEditor.h"
#include "controls/AddressesDialog.h"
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
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "../messageeditor/TextHtmlEditor.h"
#include "DialogWay.h"
#include "ProgramStores.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace programwindows {
namespace {

// Message boxes take their default answer and are kept.
std::vector<std::string> shownBoxes;
// Answers at once in place of a person, so a box raised while a window is built or inspected does
// not hold up the test. The text is kept before the answer is given.
int AnswerBox(MessageBoxRequest& request)
{
    shownBoxes.push_back(request.mainInstruction);
    // The first button of the set that the flags ask for is the answer, so the flags must yield at
    // least one button.
    return MessageBoxButtons(request.flags).front().id;
}

// Takes the rule that a throttle editor hands over and drops it, so the throttle dialog can be
// built without a store behind it.
class NoRules : public ThrottleRuleEditor::Host {
public:
    void SetRule(int, const JobDaemon::ThrottleRule&) override {}
};

// Lets a message editor window run without an owner that stores its work: commit, close and test
// mailing do nothing, while the questions the window asks get usable answers, with the common data
// fields among them and a yes to test mailing.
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

// Accepts each entry and leaves both strings as they are, so the entry dialog gets no refusal to
// deal with.
class AcceptAll : public IListEntryDialogs::Verifier {
public:
    bool Verify(const std::string&, std::string&) override { return true; }
};

// Swallows the filters a report dialog sets. The report dialogs need an object to write to, but no
// report is made from it here.
class NoFilters : public DataLayer::IActionReportFilters {
public:
    void SetEmailFilter(const std::string&, bool) override {}
    void SetSourceFilter(const std::string&, bool) override {}
    void SetTypeFilter(const std::string&, bool) override {}
};

// The engine as the program puts it together, before its stores are first used.
EngineRegistry& Installed(EngineRegistry& registry)
{
    // Called from the initialiser of ProgramData's registry member, so it runs before the members
    // declared after it. Unlike the function of the same name in ProgramStores.cpp, it does not
    // replace the message editor of the list pages.
    InstallEngine(registry);
    RegisterListPageMakers();
    return registry;
}

// The program's engine over the test's data folder, with a mailing list that has a subscriber, an
// autoresponder, an incoming account and an outgoing server.
class ProgramData {
public:
    // Although the lists stand alone in this initialiser list, the members declared before them,
    // with their own initialisers, come first. NewList therefore already gets a registry with the
    // engine installed.
    ProgramData()
        : newsletter(NewList(registry, "Newsletter", DataLayer::kindMailingList)),
          away(NewList(registry, "Away", DataLayer::kindAutoresponder))
    {
        // Set before the records are made, so that a box raised by one of the steps below is
        // answered as well.
        SetMessageBoxHook(&AnswerBox);
        MemberDaemon::MemberRecord member;
        member.SetEmail("ann@example.com");
        member.SetFirstName("Ann");
        member.SetActive(true);
        newsletter.GetMembers().Insert(member);
        auto account = GetIncomingMailManager(registry).GetAccountMapper().CreatePopAccount();
        // Both casts are to references, so an account without one of these interfaces throws
        // std::bad_cast here and leaves no half-made account to be saved.
        dynamic_cast<ReceiveDaemon::EmailAddressConfigurator&>(*account).SetEmailAddress(
            "list@example.com");
        dynamic_cast<ReceiveDaemon::HostConfigurator&>(*account).SetHostName("pop.example.com");
        account->SetLogin("list");
        account->SetDisplayName("Lists");
        account->Save();
        // Taken from the end of the list, so it has to be read right after Save(). Until then
        // accountId holds -1.
        accountId = GetIncomingMailManager(registry).GetAccountMapper().GetAccountIds().back();
        auto server = outgoing.CreateAccountEditor();
        server->SetHostName("smtp.example.com");
        server->Save();
        serverId = server->GetAccountId();
    }
    ~ProgramData() { SetMessageBoxHook(nullptr); }

    // Hands out a new editor for the stored server, owned by the caller. The server must have been
    // saved, since serverId is what finds it.
    std::unique_ptr<OutgoingMailAccountEditor> ServerEditor()
    {
        // A unique_ptr has no dynamic cast of its own, so the pointer is released, cast and
        // wrapped again. Callers use the result unchecked and so rely on the account being an
        // OutgoingMailAccountEditor.
        return std::unique_ptr<OutgoingMailAccountEditor>(
            dynamic_cast<OutgoingMailAccountEditor*>(outgoing.EditAccount(serverId).release()));
    }

    // Has to stay the first member: jobs, incoming, outgoing and both lists are made from it, in
    // the order they are declared.
    EngineRegistry& registry = Installed(EngineRegistry::Instance());
    JobDaemon::JobManager& jobs = JobDaemon::GetJobManager(registry);
    ReceiveDaemonEditor incoming{GetIncomingMailManager(registry).GetAccountMapper()};
    // Takes the throttle from jobs, so it must be declared after it.
    OutgoingMailSettingsEditor outgoing{GetRegistrySendDaemon(registry),
                                        jobs.GetDeliveryThrottle()};
    DataLayer::CMailingList newsletter;
    DataLayer::CMailingList away;
    std::int64_t accountId = -1;
    std::string serverId;
};

ProgramData& Data()
{
    // Made by the first builder that asks for it. That call installs the engine, sets the message
    // box hook and adds the records. Later calls, from whichever builder, get the same lists and
    // accounts with any change made to them in between.
    static ProgramData* data = new ProgramData; // the registry it uses is never destroyed either
    return *data;
}

// Shows a window built here, hands it over, and destroys it.
template <typename Window> void ShowBuilt(std::unique_ptr<Window> window, const Inspect& inspect)
{
    // The window is owned by this call and is gone when the caller goes on. An editor or host that
    // a builder keeps in a local variable therefore outlives the window that refers to it.
    window->show();
    // Lets the events that showing has queued, such as layout and painting, run before the window
    // is inspected.
    QApplication::processEvents();
    inspect(*window);
}

// Runs `open`, which shows a modal window; once that window is up it is handed over and closed.
void InspectModal(const std::function<void()>& open, const Inspect& inspect)
{
    // No steps are given, so the first window that opens is the one inspected. The check is needed
    // because inspect would otherwise simply not run when no window comes up, and the test would
    // pass without having seen anything.
    EXPECT_TRUE(roundtrip::WithDialog(open, {}, inspect, false)) << "the window opened and closed";
}

// Builds the sheet over the list with the program's own page maker and returns it shown, with each
// page activated once. The caller owns the sheet and must keep it while it uses a page or control
// found in it.
std::unique_ptr<CListPropertySheet> ListSheet(const DataLayer::CMailingList& list)
{
    auto sheet = std::make_unique<CListPropertySheet>(list, nullptr, 0, false, &CreateListPage);
    sheet->show();
    // Goes from the last page to the first, so that each has been active once and the sheet is
    // left on page 0. With three pages the order is 2, 1, 0. A page that is made only when first
    // shown can then be found by its name.
    for (int page = sheet->PageCount() - 1; page >= 0; --page)
        sheet->SetActivePage(page);
    return sheet;
}

// A window opened from a control of a list sheet's page.
void FromListPage(const DataLayer::CMailingList& list, const char* page, const char* control,
                  const Inspect& inspect)
{
    // Held until this function returns, because the control pressed below belongs to it and the
    // modal window runs while that press is still under way.
    auto sheet = ListSheet(list);
    QWidget* found = sheet->findChild<QWidget*>(page);
    // A missing page or control ends this function with a failure that gives its name, before
    // anything is pressed. The control is looked for inside the page, as several pages may use the
    // same name, such as "add".
    ASSERT_NE(found, nullptr) << page;
    QWidget* trigger = found->findChild<QWidget*>(control);
    ASSERT_NE(trigger, nullptr) << control;
    InspectModal(
        [trigger] {
            // A link is activated and a button clicked. A control that is neither does nothing, so
            // no window opens from it for InspectModal to hand over.
            if (auto* link = dynamic_cast<CURLLink*>(trigger))
                link->Activate();
            else if (auto* button = qobject_cast<QAbstractButton*>(trigger))
                button->click();
        },
        inspect);
}

// The same as FromListPage for a command of a window: the action is found by its object name at
// any depth and triggered. The caller keeps the window alive until this returns.
void FromAction(QWidget& window, const char* action, const Inspect& inspect)
{
    QAction* found = window.findChild<QAction*>(action);
    ASSERT_NE(found, nullptr) << action;
    InspectModal([found] { found->trigger(); }, inspect);
}

// Makes a builder for a dialog whose arguments are known when the table is made. They are taken by
// value, since the builder outlives this call, and each run makes a new dialog from the same
// copies. A dialog that changes a variable of the caller gets its address or a std::ref, because
// the copies are constant inside the lambda.
template <typename Dialog, typename... Arguments> WindowBuilder Built(Arguments... arguments)
{
    return
        [=](const Inspect& inspect) { ShowBuilt(std::make_unique<Dialog>(arguments...), inspect); };
}

// The list view's sheets, as the program's: the list component's sheet.
class ListSheets : public IListSheets {
public:
    // The main window knows a list by its index, the sheet needs the list itself. The index is
    // looked up in the registry that also gives MainFrame its lists, so both mean the same list.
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
    // The frame gets its further windows through these services. They are filled in before it is
    // built, as its constructor takes them.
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

// The sheet with empty hooks, enough to show its pages. ShowOptions in ProgramStores.cpp fills in
// the hooks for tests that open further windows from it.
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
    // Has to be set before OptionsSheet() builds the sheet, or the Dial-up page would be missing
    // from it.
    SetSettingString("/bin/true", Settings::Connection::DialUpHelper);
    ShowBuilt(OptionsSheet(), inspect);
    // Written again once ShowBuilt has destroyed the sheet. Settings outlive the window, so a
    // sheet built later in the same run would otherwise still find the helper.
    SetSettingString("", Settings::Connection::DialUpHelper);
}

// Serves the names of both the incoming and the outgoing accounts, since the one dialog is given
// the editors for both.
void MailAccountsSheet(const Inspect& inspect)
{
    ShowBuilt(std::make_unique<CMailAccountsDialog>(Data().incoming, Data().outgoing, Data().jobs,
                                                    Data().registry.GetMailingLists(), nullptr, 0),
              inspect);
}

void EditorWindow(const Inspect& inspect)
{
    // Declared before the window that keeps its address. ShowBuilt destroys the window before it
    // returns, so the host is still there for a call made while the window closes.
    NoEditorHost host;
    // The last argument makes the body of the message. It gives the test's TextHtmlEditor, owned
    // by the parent it is handed, in place of one that needs a browser engine.
    ShowBuilt(std::make_unique<CMessageEditorWindow>(
                  0, &host, nullptr,
                  [](QWidget* parent) { return std::make_unique<TextHtmlEditor>(parent); }),
              inspect);
}

// Builds a dialog over the stored server. The maker returns it as a plain QWidget, which is enough
// to show it and, as the destructor of QWidget is virtual, to destroy it as what it is.
void FromServerEditor(
    const std::function<std::unique_ptr<QWidget>(OutgoingMailAccountEditor&)>& make,
    const Inspect& inspect)
{
    // The dialogs take the editor by reference, so it is held here until ShowBuilt has destroyed
    // the dialog.
    auto editor = Data().ServerEditor();
    ShowBuilt(make(*editor), inspect);
}

// This and the variables below are what the dialogs edit by reference or pointer. They live at
// file scope because the builders are kept for the whole run. Builders that name the same variable
// share it: the forward options, both conditions dialogs and the parsing properties all work on
// this rule.
DataLayer::CRuleInMem rule;
// Shared by the footer and the header dialog.
DataLayer::CMessageInMem part;
DataLayer::CFollowUpInMem followUp;
DataLayer::CCustomFieldInMem customField;
// Starts without entries and is shared by the dialogs for addresses, subject words and body words.
std::vector<std::string> strings;
// Separate variables, since the name dialog takes each part by itself. One part is filled in so
// that the dialog has something to show.
std::string first = "Ann", middle, last;
// Its address is stored in the table of builders, so it must live as long as that table. The same
// holds for replyInterval.
ListScheduleValues schedule;
std::int64_t replyInterval = 0;
// Reaches its dialog through std::ref. A plain argument to Built would be copied, and the dialog
// would not work on this variable.
unsigned sortKey = 0;
ParseFieldRule parseRule;
NoFilters noFilters;
CMessage attachmentsMessage;

} // namespace

// The builders by the name of the dialog or page that a test asks for. Several names can lead to
// one window, because the pages of a sheet have names of their own: IDD_SERVICEPROP,
// IDD_BLOCKEDPROP and IDD_GENERALPROP all show the Options sheet.
const std::map<std::string, WindowBuilder>& Builders()
{
    // Making the table opens no window and does not call Data(), which happens only when a builder
    // runs. Each name must be listed once, as the map keeps a single entry for a key and drops a
    // second one without a word.
    static const std::map<std::string, WindowBuilder> builders = {
        {"IDR_MAINFRAME", [](const Inspect& inspect) { ShowBuilt(MainFrame(), inspect); }},
        {"IDD_LOGVIEW", [](const Inspect& inspect) { ShowBuilt(MainFrame(), inspect); }},
        {"IDC_HOW_USE_TRACKING_LINKS",
         [](const Inspect& inspect) { ShowBuilt(MainFrame(), inspect); }},
        {"IDD_NEW_ITEM",
         [](const Inspect& inspect) {
             // Kept in a local variable, unlike in the entries above, because the New command is
             // triggered on it and its window runs while the frame is still up.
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
             // RunListEntryDialog makes its dialog itself and returns only when that closes, so
             // there is no window to hand to ShowBuilt. The verifier and the entries live inside
             // the opening call, which lasts as long as the dialog.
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
             // The editor starts from a default link and stays in this scope because the dialog
             // takes it by reference.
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
             // The newsletter is the list to work on, and it is also among the lists the dialog
             // gets to choose from.
             ShowBuilt(std::make_unique<CImportFromListDialog>(
                           Data().newsletter, Data().registry.GetMailingLists(), nullptr),
                       inspect);
         }},
        {"IDD_REPLACEMEMBER",
         [](const Inspect& inspect) {
             // AskReplaceMember shows its own modal dialog, so the window is caught by
             // InspectModal. The two subscribers share the address and differ only in the name,
             // "Ann" and "Ann Lee". The answer is not looked at.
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
             // The vector of names is empty, so the dialog meets no other custom field. The field
             // it edits is the one at file scope.
             ShowBuilt(std::make_unique<CCustomFieldDialog>(std::vector<std::string>{}, -1,
                                                            customField, nullptr),
                       inspect);
         }},
        {"IDD_CONDITIONS",
         [](const Inspect& inspect) {
             // Same dialog class as for IDD_FOLLOWUPLISTCONDITIONS below. This one is built for
             // the autoresponder with the flag true, that one for the newsletter with the flag
             // false.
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
             // Both vectors of strings are empty, so the dialog is shown without any other
             // follow-up or list of names to draw on.
             ShowBuilt(std::make_unique<CFollowUpOptionsDialog>(std::vector<std::string>{},
                                                                std::vector<std::string>{}, -1,
                                                                followUp, nullptr),
                       inspect);
         }},
        {"IDD_OUT_MSG_STATS",
         [](const Inspect& inspect) {
             // The dialog writes its choices to noFilters, which ignores them, so nothing carries
             // over to the next report dialog.
             ShowBuilt(std::make_unique<CMessageEventsReportDialog>(noFilters, true), inspect);
         }},
        {"IDD_OPT_IN_OUT_STATS",
         [](const Inspect& inspect) {
             ShowBuilt(std::make_unique<COptInOutEventsReportDialog>(noFilters), inspect);
         }},
        {"IDD_MEMBER_STATS", Built<CMemberReportDialog>(std::ref(sortKey))},
        {"IDD_PARSING_FIELDS",
         [](const Inspect& inspect) {
             // The id comes through Data(), so the account has been saved by the time it is read
             // and the initial -1 is never what the dialog gets.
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
             // The add button of the subscribers page opens the member sheet. The two entries that
             // follow do the same, as their names stand for other pages of that sheet.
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
             // Works on the subscribers of the shared newsletter, not on a copy made for this
             // dialog, so a change made in it would be seen by the builders that run later.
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
             // The dialog imports into a page of this sheet, so the sheet has to stay open for as
             // long as the dialog does.
             auto sheet = ListSheet(Data().newsletter);
             auto* host =
                 dynamic_cast<ImportMembersHost*>(sheet->findChild<QWidget*>("subscribersPage"));
             // One check covers two failures: findChild gives null when the page is missing, and
             // the cast gives null for a missing page as well as for one that cannot take imported
             // members.
             ASSERT_NE(host, nullptr);
             const std::filesystem::path file =
                 testsupport::MakeScratchFolder("import") / "subscribers.csv";
             // The stream is a temporary, so the file is written out and closed at the end of this
             // statement, before the dialog reads it. It holds a heading row and one subscriber,
             // whose address the newsletter does not have yet.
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
             // A new account rather than the stored one. Save() is not called here, and the editor
             // lives until the dialog that refers to it is gone.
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
             // The names ending in GENERAL, CONNECTION and LIMITS all build this same advanced
             // dialog, each time over a new editor of the stored server.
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
             // The order of these three matters: the editor refers to the host and the dialog to
             // the editor, so each is made before the one that uses it and destroyed after it.
             NoRules host;
             ThrottleRuleEditor editor(-1, JobDaemon::ThrottleRule(100, 60), host);
             ShowBuilt(std::make_unique<COutgoingMailAccountThrottleDialog>(editor), inspect);
         }},
        {"IDD_BOUNCING",
         [](const Inspect& inspect) {
             // Ties the settings to the shared newsletter and the test's data folder, and is kept
             // in this scope because the dialog takes it by reference.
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
             // Gets the same kind of common data fields as the insert field dialog above and the
             // editor window's host, made anew for each dialog.
             ShowBuilt(std::make_unique<CInsertLinkDialog>("", MakeCommonDataFields(), nullptr),
                       inspect);
         }},
        {"IDD_MESSAGE_RECIPIENT_LISTS",
         [](const Inspect& inspect) {
             // The list is added before the window is shown, so that it opens with one entry. The
             // dialog is then moved, because ShowBuilt takes it over and destroys it.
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

} // namespace programwindows
