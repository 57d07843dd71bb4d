// The Subscribers page under offscreen Qt over real members.db3, jobs.db3 and action log: the
// replace question's answers within one command, deleting with its question, Delete and Move
// over an older file's spellings of one mailbox taking the selected rows alone, a double opt-in
// import confirmed through jobs after the save, a large list opening without loading its
// members, and the export, the save and Find running on a worker.
#include "ListPageFixture.h"

#include "controls/ReportCtrl.h"
#include "lists/CListMembersProp2.h"
#include "lists/CListPropertySheet.h"
#include "lists/CListStatsProp.h"
#include "lists/ListSheetPages.h"
#include "lists/ReplaceConfirmation.h"
#include "applydaemon/LeadSettings.h"
#include "support/SqliteQuery.h"
#include "support/SqliteScript.h"
#include "support/SqliteStatementWatch.h"
#include "ThreadNotingWaitView.h"

#include "../controls/HostileTexts.h"
#include "../controls/WidgetTesting.h"

#include <QAction>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gmock/gmock.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

std::vector<std::string> StoredEmails(const DataLayer::CMailingList& list, bool activeOnly = false)
{
    std::vector<std::string> emails;
    auto members = list.GetMembers();
    for (auto id : members.GetIds()) {
        auto member = members.Load(id);
        if (!member)
            emails.push_back("(no member " + std::to_string(id) + ")");
        else if (!activeOnly || member->IsActive())
            emails.push_back(member->GetEmail());
    }
    return emails;
}

// Page services whose Find asks for the address, among addresses only.
SubscribersPageServices FindingAddress(const std::string& address)
{
    SubscribersPageServices services;
    services.askFind = [address](QWidget*, std::string& text, bool& emailOnly) {
        text = address;
        emailOnly = true;
        return true;
    };
    return services;
}

// Shows the page and waits until it counts that many subscribers.
bool ShowCounting(CListMembersProp2& page, const QString& count)
{
    page.resize(700, 500);
    page.show();
    return ProcessEventsUntil(
        [&page, &count] { return Child<QLabel>(page, "subscriberCount")->text() == count; });
}

class SubscribersPageTest : public ListPageFixture {
protected:
    void TearDown() override
    {
        SetAskReplaceMember({});
        ListPageFixture::TearDown();
    }
    // Runs the SQL on members.db3 as another program would, then opens the lists again, as the
    // next start does; the list as read again.
    DataLayer::CMailingList WriteOutsideAndReopen(const DataLayer::CMailingList& list,
                                                  const std::string& sql)
    {
        const std::string guid = list.GetGuid();
        testsupport::CreateDatabaseFromScript(sql,
                                              registry_.GetMailingLists().GetMembersDatabasePath());
        registry_.ReopenStores();
        DataLayer::CMailingLists& lists = registry_.GetMailingLists();
        return lists.GetAt(lists.FindByGuid(guid));
    }
};

TEST_F(SubscribersPageTest, ReplaceAnswersHoldForTheRestOfOneCommand)
{
    const struct {
        std::vector<int> answers;
        std::vector<std::string> replaced;
        int questions;
    } cases[] = {
        {{IDYES, IDNO, IDYES}, {"a", "c"}, 3},
        {{replaceYesToAllId}, {"a", "b", "c"}, 1},
        {{IDNO, replaceNoToAllId}, {}, 2},
        {{IDCANCEL, replaceYesToAllId}, {"b", "c"}, 2},
    };
    int run = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(run);
        DataLayer::CMailingList list = NewList("replace " + std::to_string(run++));
        for (const char* name : {"a", "b", "c"})
            AddMember(list, std::string(name) + "@x.org");
        std::deque<int> answers(testCase.answers.begin(), testCase.answers.end());
        std::vector<std::string> asked;
        SetAskReplaceMember([&](const std::string& oldEmail, const std::string& oldName,
                                const std::string& newEmail, const std::string& newName,
                                QWidget*) {
            asked.push_back(oldEmail + "|" + oldName + "|" + newEmail + "|" + newName);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
        FupDaemon::FollowUpInfoImpl followUps;
        MembersEditor editor(true, followUps, list.GetMembers());
        ReplaceAnswers flags;
        std::vector<std::string> replaced;
        for (const char* name : {"a", "b", "c"}) {
            auto member = std::make_shared<MemberDaemon::MemberRecord>();
            member->SetEmail(std::string(name) + "@X.org");
            member->SetFirstName("New");
            member->SetLastName(name);
            if (editor.Add(MakeReplaceConfirmation(flags, nullptr), member))
                replaced.push_back(name);
        }
        EXPECT_EQ(replaced, testCase.replaced);
        ASSERT_EQ(static_cast<int>(asked.size()), testCase.questions);
        EXPECT_EQ(asked.front(), "a@x.org||a@X.org|New a");
        EXPECT_EQ(editor.GetRowCount(), 3);
    }
}

TEST_F(SubscribersPageTest, DeletingTwoRowsAsksAndSelectsTheRowThatFollowed)
{
    DataLayer::CMailingList list = NewList("delete");
    for (int i = 0; i < 6; ++i)
        AddMember(list, "m" + std::to_string(i) + "@x.org");
    CListMembersProp2 page(list, registry_, {});
    page.resize(700, 500);
    page.show();
    auto* report = Child<CReportTable>(page, "subscribers");
    auto* remove = Child<QPushButton>(page, "delete");
    EXPECT_EQ(Child<QLabel>(page, "subscriberCount")->text(), "6");
    EXPECT_FALSE(remove->isEnabled());

    report->SelectRows({1, 2});
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(page, "edit")->isEnabled());
    MessageBoxScript::answers = {IDCANCEL};
    remove->click();
    EXPECT_EQ(report->RowCount(), 6);
    EXPECT_THAT(MessageBoxScript::asked,
                ElementsAre("Delete? / Do you want to delete selected subscribers?"));

    MessageBoxScript::answers = {IDOK};
    remove->click();
    EXPECT_EQ(report->RowCount(), 4);
    EXPECT_EQ(Child<QLabel>(page, "subscriberCount")->text(), "4");
    EXPECT_THAT(report->GetSelectedRowIndexes(), ElementsAre(1));
    EXPECT_EQ(report->model()->index(1, 0).data().toString(), "m3@x.org");

    report->SelectRows({0});
    Child<QAction>(page, "deleteSelected")->trigger(); // runs after the menu has closed
    EXPECT_EQ(report->RowCount(), 4);
    RunEvents(400);
    EXPECT_EQ(report->RowCount(), 3);
    EXPECT_EQ(MessageBoxScript::asked.size(), 2u) << "one row is deleted without a question";

    EXPECT_EQ(StoredEmails(list).size(), 6u);
    page.Commit();
    EXPECT_THAT(StoredEmails(list), ElementsAre("m3@x.org", "m4@x.org", "m5@x.org"));
    auto actions = list.GetActions();
    ASSERT_EQ(actions.GetCount(), 3);
    EXPECT_EQ(actions.GetAt(0).GetSource(), "Manual");
    EXPECT_EQ(actions.GetAt(0).GetType(), DataLayer::CAction::typeUnsubscribe);
}

TEST_F(SubscribersPageTest, DoubleOptInImportSendsOneConfirmationPerAddedOrReplacingMember)
{
    DataLayer::CMailingList list = NewList("opt-in");
    ASSERT_TRUE(ApplyDaemon::SetAddLeadEnabled(true, list));
    ASSERT_TRUE(ApplyDaemon::SetAddLeadConfirmation(true, list));
    AddMember(list, "kept@x.org");
    AddMember(list, "replaced@x.org");
    SetAskReplaceMember([](const std::string& email, auto&&...) {
        return email == "replaced@x.org" ? IDYES : IDNO;
    });
    SubscribersPageServices services;
    services.chooseImportFile = [](QWidget*) { return std::string("subscribers.csv"); };
    services.runImportDialog = [](const std::string& path, ImportMembersHost& host, QWidget*) {
        EXPECT_EQ(path, "subscribers.csv");
        EXPECT_THAT(host.GetRequiredFields(), ElementsAre("Email"));
        for (const char* email : {"new1@x.org", "KEPT@x.org", "replaced@x.org", "new2@x.org"})
            host.ImportMember(
                Import::ColumnMapRecord({{"Email", email}, {"Full-Name", "Ann Lee"}}).View());
        return true;
    };
    CListMembersProp2 page(list, registry_, services);
    page.show();
    MessageBoxScript::answers = {IDYES};
    Child<QAction>(page, "importFromFile")->trigger();
    RunEvents(400);

    ASSERT_EQ(MessageBoxScript::asked.size(), 1u);
    EXPECT_EQ(MessageBoxScript::asked[0].substr(0, 57),
              "Send emails to ask the new subscribers for confirmation? ");
    EXPECT_EQ(Child<CReportTable>(page, "subscribers")->RowCount(), 4);
    EXPECT_EQ(StoredEmails(list).size(), 2u) << "nothing is stored before the sheet's OK";

    page.Commit();
    EXPECT_THAT(StoredEmails(list, true), ElementsAre("kept@x.org"));
    EXPECT_THAT(StoredEmails(list),
                UnorderedElementsAre("kept@x.org", "replaced@x.org", "new1@x.org", "new2@x.org"));
    SqliteDatabase jobs(registry_.folder / "jobs.db3");
    EXPECT_THAT(testsupport::QueryTexts(jobs, "SELECT email FROM recipients ORDER BY email;"),
                ElementsAre("new1@x.org", "new2@x.org", "replaced@x.org"));
    EXPECT_THAT(testsupport::QueryTexts(jobs, "SELECT name FROM jobs;"),
                ElementsAre("Opt-in confirmation"));
}

// The export and the save each run on a worker (the wait window hears their progress from a
// thread other than the GUI's) and keep every row: the export lists the stored members with the
// pending edits, the save stores them with one action record each.
TEST_F(SubscribersPageTest, TheExportAndTheSaveRunOnAWorkerAndKeepEveryRow)
{
    DataLayer::CMailingList list = NewList("worker");
    for (int i = 0; i < 600; ++i)
        AddMember(list, "m" + std::to_string(i) + "@x.org");
    const std::filesystem::path exported = registry_.folder / "members.csv";
    SubscribersPageServices services;
    services.chooseExportFile = [&exported](QWidget*) { return exported.string(); };
    CListMembersProp2 page(list, registry_, services);
    page.show();
    MembersEditor& editor = page.Editor();
    const auto never = [](const MemberRowTexts&, const MemberRowTexts&) { return false; };
    for (int i = 0; i < 400; ++i) {
        MemberDaemon::MemberRecord added;
        added.SetEmail("new" + std::to_string(i) + "@x.org");
        ASSERT_TRUE(editor.AddCopy(never, added));
    }
    editor.DeleteRows({0, 1, 2});
    InstalledThreadNotingWaitView wait;

    Child<QPushButton>(page, "export")->click();
    const std::string text = testsupport::ReadFileBytes(exported);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, text.substr(at, end - at).find(',')));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 1u + 597u + 400u);
    EXPECT_EQ(lines[0], "Email");
    EXPECT_EQ(lines[1], "m3@x.org");
    EXPECT_EQ(lines[597], "m599@x.org");
    EXPECT_EQ(lines[598], "new0@x.org");
    EXPECT_EQ(lines.back(), "new399@x.org");
    const std::set<std::thread::id> exportSteps = wait.view->ThreadsOf("position");
    ASSERT_FALSE(exportSteps.empty());
    EXPECT_EQ(exportSteps.count(std::this_thread::get_id()), 0u);

    wait.view->Clear();
    page.Commit();
    EXPECT_EQ(StoredEmails(list).size(), 997u);
    EXPECT_EQ(list.GetActions().GetCount(), 403);
    const std::set<std::thread::id> saveSteps = wait.view->ThreadsOf("position");
    ASSERT_FALSE(saveSteps.empty());
    EXPECT_EQ(saveSteps.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(GetWaitProgressState().depth, 0);
}

TEST_F(SubscribersPageTest, MovingThroughTheListSelectionTakesEffectOnlyWithTheSave)
{
    DataLayer::CMailingList source = NewList("source");
    DataLayer::CMailingList target = NewList("target");
    for (const char* email : {"a@x.org", "b@x.org", "c@x.org"})
        AddMember(source, email);
    CListMembersProp2 page(source, registry_, SubscribersPageServices::Defaults(registry_));
    page.show();
    auto* report = Child<CReportTable>(page, "subscribers");
    report->SelectRows({0, 2});
    WhenDialogShows("listSelectionDialog", [](QDialog& dialog) {
        auto* lists = Child<QListWidget>(dialog, "lists");
        EXPECT_EQ(lists->count(), 1) << "the list itself is not offered";
        lists->item(0)->setCheckState(Qt::Checked);
        Child<QPushButton>(dialog, "ok")->click();
    });
    Child<QAction>(page, "moveToList")->trigger();
    RunEvents(500);
    EXPECT_EQ(report->RowCount(), 1);
    EXPECT_TRUE(StoredEmails(target).empty());
    page.Commit();
    EXPECT_THAT(StoredEmails(source), ElementsAre("b@x.org"));
    EXPECT_THAT(StoredEmails(target), ElementsAre("c@x.org", "a@x.org"));
}

// Each stored row as "email|first last|notes|City".
std::vector<std::string> StoredRows(const DataLayer::CMailingList& list)
{
    std::vector<std::string> rows;
    auto members = list.GetMembers();
    for (auto id : members.GetIds()) {
        auto member = members.Load(id);
        rows.push_back(member->GetEmail() + "|" + member->GetFirstName() + " " +
                       member->GetLastName() + "|" + member->GetNotes() + "|" +
                       member->GetCustomField("City"));
    }
    return rows;
}

std::vector<std::string> ShownEmails(CReportTable& report)
{
    std::vector<std::string> emails;
    for (int row = 0; row < report.RowCount(); ++row)
        emails.push_back(report.model()->index(row, 0).data().toString().toStdString());
    return emails;
}

// SQL that stores each (id, name) as member name@x.org of the owner, with its identity, as
// another program would.
std::string InsertMembersOutside(const std::string& owner,
                                 const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::string values;
    for (const auto& [id, name] : rows)
        values += std::string(values.empty() ? "" : ", ") + "(" + id + ", '" + name + "@x.org', '" +
                  owner + "', '" + name + "@x.org')";
    return "INSERT INTO members (id, email, owner_id, email_key) VALUES " + values + ";";
}

// The list of an older members file that holds anna's and bob's mailboxes in two spellings each,
// every row with a name, notes and a City of its own (fixtures/lists/members-two-spellings.sql).
class OlderSpellingsPageTest : public SubscribersPageTest {
protected:
    DataLayer::CMailingList OlderList()
    {
        // Made before the lists open the members file, as the Windows program left it.
        testsupport::CreateDatabaseFromScript(
            testsupport::ReadFileBytes(testsupport::FixturePath("lists/members-two-spellings.sql")),
            registry_.folder / "members.db3");
        DataLayer::CMailingList list = NewList("spellings");
        list.SetField(DataLayer::ListColumn::guid, "{0000-LIST-SPELLINGS}");
        return list;
    }
    void ShowPage(CListMembersProp2& page)
    {
        page.resize(700, 500);
        page.show();
        ASSERT_TRUE(ProcessEventsUntil(
            [&page] { return Child<QLabel>(page, "subscriberCount")->text() == "5"; }));
    }
};

// Delete takes the rows the person selected and no other spelling of their mailboxes: one row
// goes without a question, two after it; the row that followed the selection is selected next.
TEST_F(OlderSpellingsPageTest, DeleteTakesTheSelectedRowsAlone)
{
    DataLayer::CMailingList list = OlderList();
    CListMembersProp2 page(list, registry_, {});
    ShowPage(page);
    auto* report = Child<CReportTable>(page, "subscribers");
    auto* remove = Child<QPushButton>(page, "delete");

    report->SelectRows({1});
    remove->click();
    EXPECT_TRUE(MessageBoxScript::asked.empty());
    EXPECT_THAT(ShownEmails(*report), ElementsAre("anna@bücher.example", "bob@example.org",
                                                  "Bob@Example.org", "carl@example.org"));
    EXPECT_EQ(Child<QLabel>(page, "subscriberCount")->text(), "4");
    EXPECT_THAT(report->GetSelectedRowIndexes(), ElementsAre(1));

    report->SelectRows({0, 2});
    MessageBoxScript::answers = {IDOK};
    remove->click();
    EXPECT_EQ(MessageBoxScript::asked.size(), 1u);
    EXPECT_THAT(ShownEmails(*report), ElementsAre("bob@example.org", "carl@example.org"));
    EXPECT_THAT(report->GetSelectedRowIndexes(), ElementsAre(1));

    page.Commit();
    EXPECT_THAT(StoredRows(list), ElementsAre("bob@example.org|Bob Lee|web form|Graz",
                                              "carl@example.org|Carl Moe||Linz"));
    std::vector<std::string> removed;
    auto actions = list.GetActions();
    for (int index = 0; index < actions.GetCount(); ++index)
        removed.push_back(actions.GetAt(index).GetEmail());
    EXPECT_THAT(removed, UnorderedElementsAre("ANNA@XN--BCHER-KVA.EXAMPLE", "anna@bücher.example",
                                              "Bob@Example.org"));
}

// Move takes the rows the person selected, each arriving in the other list whole (name, notes,
// fields). Two spellings of one mailbox make one member there: the second asks before it
// replaces the first, and a row not moved stays in its list.
TEST_F(OlderSpellingsPageTest, MoveTakesTheSelectedRowsWholeAndAsksBeforeOneReplacesAnother)
{
    DataLayer::CMailingList list = OlderList();
    DataLayer::CMailingList target = NewList("target");
    std::vector<std::string> asked;
    SetAskReplaceMember([&asked](const std::string& oldEmail, const std::string& oldName,
                                 const std::string& newEmail, const std::string& newName,
                                 QWidget*) {
        asked.push_back(oldEmail + "|" + oldName + "|" + newEmail + "|" + newName);
        return IDNO;
    });
    CListMembersProp2 page(list, registry_, SubscribersPageServices::Defaults(registry_));
    ShowPage(page);
    auto* report = Child<CReportTable>(page, "subscribers");
    const auto moveSelected = [&page](const std::vector<int>& rows) {
        Child<CReportTable>(page, "subscribers")->SelectRows(rows);
        WhenDialogShows("listSelectionDialog", [](QDialog& dialog) {
            Child<QListWidget>(dialog, "lists")->item(0)->setCheckState(Qt::Checked);
            Child<QPushButton>(dialog, "ok")->click();
        });
        Child<QAction>(page, "moveToList")->trigger();
        RunEvents(500);
    };

    moveSelected({2});
    EXPECT_THAT(ShownEmails(*report),
                ElementsAre("anna@bücher.example", "ANNA@XN--BCHER-KVA.EXAMPLE", "Bob@Example.org",
                            "carl@example.org"));
    moveSelected({0, 1});
    EXPECT_THAT(asked, ElementsAre("ANNA@XN--BCHER-KVA.EXAMPLE|Annette Berg|anna@bücher.example|"
                                   "Anna Berg"));
    EXPECT_THAT(ShownEmails(*report),
                ElementsAre("anna@bücher.example", "Bob@Example.org", "carl@example.org"));

    page.Commit();
    EXPECT_THAT(StoredRows(list), ElementsAre("anna@bücher.example|Anna Berg|from the fair|Köln",
                                              "Bob@Example.org|Robert Lee|old import|Wien",
                                              "carl@example.org|Carl Moe||Linz"));
    EXPECT_THAT(StoredRows(target),
                UnorderedElementsAre("bob@example.org|Bob Lee|web form|Graz",
                                     "ANNA@XN--BCHER-KVA.EXAMPLE|Annette Berg|old import|Bonn"));
}

// The threads on which statements over the members ran that contain `marker` ("COUNT(*)" for
// a count, "LIKE" for a find): every connection opened while this lives reports its statements.
// Such a statement waits at its start until Release.
class HeldMemberStatements {
public:
    explicit HeldMemberStatements(std::string marker) : marker_(std::move(marker)) {}
    ~HeldMemberStatements() { Release(); }
    void Release()
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        released_.notify_all();
    }
    // The next such statements wait again.
    void Hold()
    {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    // Until `count` such statements have started (bounded); false when fewer did.
    bool WaitForStarted(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return started_.wait_for(lock, std::chrono::seconds(30),
                                 [this, count] { return threads_.size() >= count; });
    }

private:
    void OnStatement(sqlite3_stmt& statement)
    {
        const std::string_view sql = sqlite3_sql(&statement);
        if (sql.find(marker_) == sql.npos || sql.find("FROM members") == sql.npos)
            return;
        std::unique_lock lock(mutex_);
        threads_.push_back(std::this_thread::get_id());
        started_.notify_all();
        // Bounded: a statement on the test's own thread must fail the test, not hang it.
        released_.wait_for(lock, std::chrono::seconds(30), [this] { return !held_; });
    }

    const std::string marker_;
    std::mutex mutex_;
    std::condition_variable released_;
    std::condition_variable started_;
    bool held_ = true;
    std::vector<std::thread::id> threads_;
    // Last, so that it goes first.
    testsupport::SqliteStatementWatch watch_{
        testsupport::SqliteStatementWatch::When::starting,
        [this](sqlite3_stmt& statement) { OnStatement(statement); }};
};

// The page shows its first rows at once and counts the list on a worker; the rows the person
// selected meanwhile stay selected when the count arrives. A jump to the last row reads the rows
// around it, not every row before it.
TEST_F(SubscribersPageTest, AHundredThousandMemberListOpensLoadingOnlyTheRowsShown)
{
    DataLayer::CMailingList list = NewList("large");
    std::vector<MemberDaemon::MemberRecordPointer> members;
    for (int i = 0; i < 100000; ++i) {
        members.push_back(std::make_shared<MemberDaemon::MemberRecord>());
        members.back()->SetEmail("member" + std::to_string(i) + "@x.org");
    }
    list.GetMembers().InsertMany(members, {});
    HeldMemberStatements counts("COUNT(*)");
    CListMembersProp2 page(list, registry_, {});
    page.resize(700, 500);
    page.show();
    auto* report = Child<CReportTable>(page, "subscribers");
    auto* count = Child<QLabel>(page, "subscriberCount");
    EXPECT_EQ(report->model()->index(0, 0).data().toString(), "member0@x.org");
    EXPECT_EQ(count->text(), "[counting...]");
    report->SelectRows({3, 4});
    report->selectionModel()->setCurrentIndex(report->model()->index(4, 0),
                                              QItemSelectionModel::NoUpdate);
    counts.Release();
    ASSERT_TRUE(ProcessEventsUntil([count] { return count->text() == "100000"; }));
    const std::vector<std::thread::id> countedOn = counts.Threads();
    ASSERT_FALSE(countedOn.empty()) << "the count ran on a connection of its own";
    for (const std::thread::id thread : countedOn)
        EXPECT_NE(thread, std::this_thread::get_id()) << "the count ran on the GUI thread";
    EXPECT_EQ(report->RowCount(), 100000);
    EXPECT_EQ(report->GetSelectedRowIndexes(), (std::vector<int>{3, 4}));
    EXPECT_EQ(report->GetFocusedRowIndex(), 4);
    EXPECT_GT(page.Editor().CachedRowCount(), 0u);
    EXPECT_LT(page.Editor().CachedRowCount(), 100u);

    report->scrollToBottom();
    EXPECT_EQ(report->model()->index(99999, 0).data().toString(), "member99999@x.org");
    EXPECT_EQ(report->model()->index(50000, 0).data().toString(), "member50000@x.org");
    EXPECT_LT(page.Editor().CachedRowCount(), 200u);
}

// Names come from imported files: the grid shows them as they read and loads nothing they name.
TEST_F(SubscribersPageTest, ImportedNamesShowAsTheyRead)
{
    FifoWatch picture;
    const std::vector<HostileText> hostiles = HostileTexts(picture.Path());
    DataLayer::CMailingList list = NewList("hostile");
    std::vector<MemberDaemon::MemberRecordPointer> members;
    for (std::size_t i = 0; i < hostiles.size(); ++i) {
        members.push_back(std::make_shared<MemberDaemon::MemberRecord>());
        members.back()->SetEmail("member" + std::to_string(i) + "@x.org");
        members.back()->SetFirstName(hostiles[i].text);
    }
    list.GetMembers().InsertMany(members, {});
    CListMembersProp2 page(list, registry_, {});
    page.resize(700, 500);
    page.show();
    auto* report = Child<CReportTable>(page, "subscribers");
    ASSERT_TRUE(ProcessEventsUntil([report, &hostiles] {
        return report->RowCount() == int(hostiles.size());
    }));
    std::vector<std::string> shown;
    for (int row = 0; row < report->RowCount(); ++row)
        shown.push_back(report->model()->index(row, 1).data().toString().toStdString());
    for (const HostileText& hostile : hostiles)
        EXPECT_THAT(shown, testing::Contains(hostile.shown)) << hostile.name;
    page.grab();
    EXPECT_EQ(picture.Readers(), 0);
}

// Find runs on a worker (the store's search never runs on the GUI thread) while a window with
// Cancel shows, and selects the match once the presenter is back; Find Next goes on from it. A
// find cancelled while the store searches leaves the selection and the matches as they were.
TEST_F(SubscribersPageTest, FindRunsOnAWorkerAndACancelledFindChangesNothing)
{
    // Before the members file is opened, so that every thread's connection reports.
    HeldMemberStatements searches("LIKE");
    DataLayer::CMailingList list = NewList("find");
    std::vector<MemberDaemon::MemberRecordPointer> members;
    for (int i = 0; i < 3000; ++i) {
        members.push_back(std::make_shared<MemberDaemon::MemberRecord>());
        members.back()->SetEmail("member" + std::to_string(i) + "@x.org");
        if (i == 1500 || i == 2500)
            members.back()->SetLastName("Needle");
    }
    list.GetMembers().InsertMany(members, {});
    std::deque<std::string> queries = {"needle", "member2999@"};
    SubscribersPageServices services;
    services.askFind = [&queries](QWidget*, std::string& text, bool& emailOnly) {
        text = queries.front();
        queries.pop_front();
        emailOnly = false;
        return true;
    };
    CListMembersProp2 page(list, registry_, services);
    page.resize(700, 500);
    page.show();
    auto* report = Child<CReportTable>(page, "subscribers");
    ASSERT_TRUE(ProcessEventsUntil(
        [&page] { return Child<QLabel>(page, "subscriberCount")->text() == "3000"; }));
    auto* find = Child<QPushButton>(page, "find");

    WhenDialogShows("findProgress", [&searches](QDialog&) { searches.Release(); });
    find->click();
    std::vector<std::thread::id> searchedOn = searches.Threads();
    ASSERT_EQ(searchedOn.size(), 1u);
    EXPECT_NE(searchedOn.front(), std::this_thread::get_id()) << "the search ran on the GUI thread";
    EXPECT_THAT(report->GetSelectedRowIndexes(), ElementsAre(1500));
    EXPECT_EQ(report->GetFocusedRowIndex(), 1500);

    // The Cancel comes once the worker's search has begun (it waits at its start until released),
    // so that the search is stopped between two rows.
    report->SelectRow(7);
    searches.Hold();
    bool searchBegan = false;
    WhenDialogShows("findProgress", [&searches, &searchBegan](QDialog& progress) {
        searchBegan = searches.WaitForStarted(2);
        Child<QPushButton>(progress, "cancel")->click();
        searches.Release();
    });
    find->click();
    ASSERT_TRUE(searchBegan) << "the second find never searched the store";
    searchedOn = searches.Threads();
    ASSERT_EQ(searchedOn.size(), 2u);
    EXPECT_NE(searchedOn.back(), std::this_thread::get_id());
    EXPECT_THAT(report->GetSelectedRowIndexes(), ElementsAre(7));
    EXPECT_EQ(report->GetFocusedRowIndex(), 7);
    EXPECT_TRUE(MessageBoxScript::asked.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the progress window is gone";

    Child<QPushButton>(page, "findNext")->click();
    EXPECT_THAT(report->GetSelectedRowIndexes(), ElementsAre(2500));
    Child<QPushButton>(page, "findNext")->click();
    EXPECT_THAT(MessageBoxScript::asked,
                ElementsAre("No more matches. / The specified text was not found."));
}

// An older or hand-made members file may hold a member under id 0: Find by its address selects
// its row, with no error, and the page goes on answering.
TEST_F(SubscribersPageTest, FindByAddressSelectsAMemberStoredUnderIdZero)
{
    DataLayer::CMailingList list = NewList("zero");
    for (const char* email : {"ann@x.org", "bob@x.org", "cy@x.org"})
        AddMember(list, email);
    testsupport::CreateDatabaseFromScript(
        "UPDATE members SET id = 0 WHERE email = 'cy@x.org';",
        registry_.GetMailingLists().GetMembersDatabasePath());
    CListMembersProp2 page(list, registry_, FindingAddress("cy@x.org"));
    ASSERT_TRUE(ShowCounting(page, "3"));
    auto* report = Child<CReportTable>(page, "subscribers");

    report->SelectRow(2);
    Child<QPushButton>(page, "find")->click();
    EXPECT_THAT(report->GetSelectedRowIndexes(), ElementsAre(0));
    EXPECT_EQ(report->model()->index(0, 0).data().toString(), "cy@x.org");
    EXPECT_TRUE(MessageBoxScript::asked.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the progress window is gone";

    Child<QPushButton>(page, "findNext")->click();
    EXPECT_THAT(MessageBoxScript::asked,
                ElementsAre("No more matches. / The specified text was not found."));
}

// Rows that another program stored under ids the page cannot hold (below 0, past 2^31 - 1) show
// as themselves once the lists are opened again: none is hidden, shown as another member or as a
// deleted one; Find finds one, and deleting one takes only it off the list.
TEST_F(SubscribersPageTest, RowsStoredUnderIdsPastWhatThePageHoldsShowAsThemselves)
{
    DataLayer::CMailingList list = NewList("ids");
    AddMember(list, "ann@x.org"); // id 1
    AddMember(list, "bob@x.org");
    list = WriteOutsideAndReopen(
        list, InsertMembersOutside(list.GetGuid(), {{"-1", "cy"},
                                                    {"2147483649", "dee"},
                                                    {"4294967297", "eve"},
                                                    {"9223372036854775807", "fay"}}));

    CListMembersProp2 page(list, registry_, FindingAddress("cy@x.org"));
    ASSERT_TRUE(ShowCounting(page, "6"));
    auto* report = Child<CReportTable>(page, "subscribers");
    std::vector<std::string> shown;
    for (int row = 0; row < report->RowCount(); ++row)
        shown.push_back(report->model()->index(row, 0).data().toString().toStdString());
    EXPECT_THAT(shown, ElementsAre("ann@x.org", "bob@x.org", "cy@x.org", "dee@x.org", "eve@x.org",
                                   "fay@x.org"));

    Child<QPushButton>(page, "find")->click();
    EXPECT_THAT(report->GetSelectedRowIndexes(), ElementsAre(2));
    EXPECT_TRUE(MessageBoxScript::asked.empty()) << MessageBoxScript::asked.front();

    report->SelectRows({4});
    Child<QAction>(page, "deleteSelected")->trigger();
    RunEvents(400);
    page.Commit();
    EXPECT_THAT(StoredEmails(list),
                ElementsAre("ann@x.org", "bob@x.org", "cy@x.org", "dee@x.org", "fay@x.org"));
}

// A hand-made file holds a member under the greatest id the page holds and another under -1:
// once the lists are opened again the page shows both, and a member added through its Subscriber
// window is stored with the save.
TEST_F(SubscribersPageTest, AMemberUnderTheGreatestIdLeavesRoomForTheOthersAndANewOne)
{
    DataLayer::CMailingList list = NewList("greatest");
    AddMember(list, "ann@x.org");
    list = WriteOutsideAndReopen(
        list, InsertMembersOutside(list.GetGuid(), {{"2147483647", "last"}, {"-1", "cy"}}));

    CListMembersProp2 page(list, registry_, SubscribersPageServices::Defaults(registry_));
    ASSERT_TRUE(ShowCounting(page, "3"));
    EXPECT_THAT(ShownEmails(*Child<CReportTable>(page, "subscribers")),
                ElementsAre("ann@x.org", "cy@x.org", "last@x.org"));

    WhenDialogShows("editMemberDialog", [](QDialog& dialog) {
        Child<QLineEdit>(dialog, "email")->setText("new@x.org");
        Child<QPushButton>(dialog, "ok")->click();
    });
    Child<QPushButton>(page, "add")->click();
    page.Commit();
    EXPECT_TRUE(MessageBoxScript::asked.empty()) << MessageBoxScript::asked.front();
    EXPECT_THAT(StoredEmails(list),
                ElementsAre("ann@x.org", "cy@x.org", "new@x.org", "last@x.org"));
}

// Another program stores rows under ids the page cannot hold while the program runs: the list's
// page, opened next, shows them with the others, without a restart.
TEST_F(SubscribersPageTest, RowsStoredMeanwhileUnderUnheldIdsShowWhenTheListIsNextOpened)
{
    DataLayer::CMailingList list = NewList("meanwhile");
    AddMember(list, "ann@x.org");
    AddMember(list, "bob@x.org");
    testsupport::CreateDatabaseFromScript(
        InsertMembersOutside(list.GetGuid(), {{"-2", "cy"}, {"4294967297", "dee"}}),
        registry_.GetMailingLists().GetMembersDatabasePath());

    CListMembersProp2 page(list, registry_, {});
    ASSERT_TRUE(ShowCounting(page, "4"));
    EXPECT_THAT(ShownEmails(*Child<CReportTable>(page, "subscribers")),
                ElementsAre("ann@x.org", "bob@x.org", "cy@x.org", "dee@x.org"));
}

// Rows that another program wrote with the empty identity, with another member's (gus with bob's)
// and without an address: once the lists are opened again, deleting bob leaves gus, and deleting
// the member without an address leaves the members who had the empty identity.
TEST_F(SubscribersPageTest, DeletingAMemberTakesNoRowWrittenOutsideWithAnotherIdentity)
{
    DataLayer::CMailingList list = NewList("identities");
    AddMember(list, "bob@x.org");
    AddMember(list, "frank@x.org");
    const std::string owner = list.GetGuid();
    list = WriteOutsideAndReopen(
        list, "UPDATE members SET email_key = '' WHERE email = 'frank@x.org';"
              "INSERT INTO members (email, owner_id, email_key) VALUES ('gina@x.org', '" +
                  owner + "', ''), ('gus@x.org', '" + owner + "', 'bob@x.org'), ('', '" + owner +
                  "', '');");

    CListMembersProp2 page(list, registry_, {});
    ASSERT_TRUE(ShowCounting(page, "5"));
    auto* report = Child<CReportTable>(page, "subscribers");
    for (int row : {4, 0}) { // the member without an address, then bob
        report->SelectRows({row});
        Child<QAction>(page, "deleteSelected")->trigger();
        RunEvents(400);
    }
    EXPECT_EQ(report->RowCount(), 3);
    page.Commit();
    EXPECT_THAT(StoredEmails(list), ElementsAre("frank@x.org", "gina@x.org", "gus@x.org"));
}

// Pages of other folders join the sheet through registered makers; the Subscribers page, so
// joined, serves the sheet's "Manage Subscriber Fields..." button.
TEST_F(SubscribersPageTest, RegisteredPagesJoinTheSheetAndTheFieldsButtonReachesTheSubscribers)
{
    DataLayer::CMailingList list = NewList("registered");
    std::vector<std::string> calls;
    SetListPageMaker(ListPage::subscribers, [&](const DataLayer::CMailingList& shown, bool) {
        SubscribersPageServices services;
        services.manageFields = [&calls](MemberDaemon::MemberRecordCollection&, QWidget* owner) {
            calls.push_back(owner ? owner->objectName().toStdString() : "no owner");
        };
        return std::make_unique<CListMembersProp2>(shown, registry_, services);
    });
    SetListPageMaker(ListPage::reports, [&](const DataLayer::CMailingList& shown, bool isNew) {
        calls.push_back(isNew ? "reports of a new list" : "reports");
        return std::make_unique<CListStatsProp>(shown, isNew, ListReportDialogs{});
    });
    {
        CListPropertySheet sheet(list, nullptr, 0, true);
        ASSERT_NE(sheet.FindSubscribersPage(), nullptr);
        EXPECT_EQ(sheet.IndexOf(sheet.FindSubscribersPage()), 1);
        EXPECT_NE(sheet.FindPage(ListPage::reports), nullptr);
        EXPECT_EQ(sheet.FindPage(ListPage::mail), nullptr) << "no maker, no page";
        ASSERT_TRUE(sheet.ManageFieldsButton()->isEnabled());
        sheet.ManageFieldsButton()->click();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"reports of a new list", "listPropertySheet"}));

    SetListPageMaker(ListPage::subscribers, {});
    SetListPageMaker(ListPage::reports, {});
    EXPECT_EQ(CreateListPage(ListPage::reports, list, false), nullptr);
}

} // namespace
