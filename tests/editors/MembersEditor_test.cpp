// The members presenter over a real members.db3: the presenter base's view list, deleting rows
// with the find position kept right and without the other spellings of their mailboxes, Add
// asking before it replaces, moving members to another list in one transaction (and nothing on
// failure or without Commit), and the CSV export, also when a kill -9 stops it.
#include "editors/EditorException.h"
#include "editors/MembersEditor.h"

#include "memberdaemon/SqliteMemberMapper.h"
#include "support/KilledChild.h"
#include "support/SqliteScript.h"
#include "support/SqliteStatementWatch.h"
#include "support/TestSupport.h"
#include "utility/time/Clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using MemberDaemon::MemberRecord;
using MemberDaemon::MemberRecordCollection;
using testing::ElementsAre;

// Writes all calls into one list of texts, so that a test compares their order across kinds as
// well as their numbers. "first 2/3" means the first match is on row 2 of three matches, and "next
// 4/1" that the next is on row 4 with one left after it.
struct RecordingView : MembersEditorView {
    void SetRowCount(int count) override { events.push_back("count " + std::to_string(count)); }
    void RowDeleted(int row) override { events.push_back("deleted " + std::to_string(row)); }
    void ShowFirstMatch(int row, int n) override
    {
        events.push_back("first " + std::to_string(row) + "/" + std::to_string(n));
    }
    void ShowNextMatch(int row, int left) override
    {
        events.push_back("next " + std::to_string(row) + "/" + std::to_string(left));
    }
    void ShowNoMatch() override { events.push_back("no match"); }
    void ShowNoMoreMatches() override { events.push_back("no more"); }
    std::vector<std::string> events;
};

// Keeps the addresses that Commit reports as removed or added. It stays empty until Commit, since
// the tests hand it to no other call.
struct RecordingRecorder : MembersEditor::ActionRecorder {
    void MemberRemoved(const std::string& email) override { removed.push_back(email); }
    void MemberAdded(const std::string& email) override { added.push_back(email); }
    std::vector<std::string> removed, added;
};

class MembersEditorTest : public testing::Test {
protected:
    // Names the list after the running test, so that tests using one members.db3 do not see each
    // other's members. A second call with the same suffix opens the same stored list again, which
    // the move tests use to read the target.
    MemberRecordCollection List(const std::string& suffix)
    {
        return MemberRecordCollection(
            testing::UnitTest::GetInstance()->current_test_info()->name() + suffix, mapper_);
    }

    static void Store(MemberRecordCollection& list, const std::string& email,
                      const std::string& first = "", const std::string& last = "")
    {
        MemberRecord member;
        member.SetEmail(email);
        member.SetFirstName(first);
        member.SetLastName(last);
        list.Insert(member);
    }

    // Members "m0@x.org", "m1@x.org", ... stored in one go; those at `needles` named Needle.
    static void StoreNumbered(MemberRecordCollection& list, int count,
                              const std::vector<int>& needles = {})
    {
        std::vector<MemberDaemon::MemberRecordPointer> stored;
        for (int i = 0; i < count; ++i) {
            stored.push_back(std::make_shared<MemberRecord>());
            stored.back()->SetEmail("m" + std::to_string(i) + "@x.org");
            if (std::find(needles.begin(), needles.end(), i) != needles.end())
                stored.back()->SetLastName("Needle");
        }
        list.InsertMany(stored, {});
    }

    // Reads the addresses from the database in the order of GetIds, so it shows what has been
    // committed. RowEmails shows the presenter's rows with their pending changes; comparing the
    // two tells whether a change was written.
    static std::vector<std::string> Emails(MemberRecordCollection& list)
    {
        std::vector<std::string> emails;
        for (auto id : list.GetIds())
            emails.push_back(list.Load(id)->GetEmail());
        return emails;
    }

    // Goes through GetRowTexts as the page does, where the address is the first text of a row.
    static std::vector<std::string> RowEmails(MembersEditor& editor)
    {
        std::vector<std::string> emails;
        for (int row = 0; row < editor.GetRowCount(); ++row)
            emails.push_back(editor.GetRowTexts(row)[0]);
        return emails;
    }

    MemberDaemon::SqliteMemberMapper mapper_{testsupport::DataFolder() / "members.db3", nullptr};
    FupDaemon::FollowUpInfoImpl followUps_;
    MembersEditor::Progress silent_;
};

TEST(EditorBase, ViewsAreToldInAttachOrderAndDetachedOneEntryAtATime)
{
    struct Counting : MembersEditorView {
        void ShowNoMoreMatches() override { ++calls; }
        int calls = 0;
    } once, twice, never;
    MemberDaemon::SqliteMemberMapper mapper(testsupport::DataFolder() / "members.db3", nullptr);
    FupDaemon::FollowUpInfoImpl followUps;
    MembersEditor editor(true, followUps, MemberRecordCollection("base", mapper));
    editor.FindNext(); // no views: nothing to tell
    editor.AttachView(&once);
    // One view may be attached more than once and is then told once per entry. DetachView takes
    // away a single entry, so the count goes from 2 to 3 with the last FindNext and not to 4.
    // Detaching a view that was not attached changes nothing.
    editor.AttachView(&twice);
    editor.AttachView(&twice);
    editor.DetachView(&never);
    editor.FindNext();
    EXPECT_EQ(once.calls, 1);
    EXPECT_EQ(twice.calls, 2);
    editor.DetachView(&twice);
    editor.FindNext();
    EXPECT_EQ(twice.calls, 3);
    EXPECT_EQ(never.calls, 0);
}

TEST_F(MembersEditorTest, DeletingRowsFiveAndTwoOfSixKeepsTheFindPositionOnTheNextMatch)
{
    auto list = List("");
    for (const char* email : {"a@x.org", "b@x.org", "c-hit@x.org", "d@x.org", "e-hit@x.org",
                              "f-hit@x.org"})
        Store(list, email);
    MembersEditor editor(true, followUps_, list);
    RecordingView view;
    editor.AttachView(&view);

    editor.Search("hit", silent_); // rows 2, 4, 5
    editor.FindNext();             // on row 4
    // The rows are given out of order, yet the view hears 5, 4, 2: going from the bottom up keeps
    // the numbers of the rows still to be deleted valid. The current match on row 4 and the one
    // after it on row 5 both go, so FindNext has nothing left to show.
    editor.DeleteRows({2, 5, 4});
    editor.FindNext(); // the match after the deleted one: none is left
    editor.DeleteRows({});

    EXPECT_THAT(view.events, ElementsAre("first 2/3", "next 4/1", "deleted 5", "deleted 4",
                                         "deleted 2", "no more"));
    EXPECT_THAT(RowEmails(editor), ElementsAre("a@x.org", "b@x.org", "d@x.org"));
    EXPECT_TRUE(editor.IsModified());
    EXPECT_EQ(Emails(list).size(), 6u) << "nothing is written before Commit";

    // This presenter just lends its list for storing the members. The one under test is opened
    // afterwards, so that its rows include them.
    MembersEditor other(true, followUps_, List("-second"));
    Store(other.GetMembers(), "g-hit@x.org");
    Store(other.GetMembers(), "h-hit@x.org");
    Store(other.GetMembers(), "i-hit@x.org");
    MembersEditor reopened(true, followUps_, other.GetMembers());
    reopened.AttachView(&view);
    view.events.clear();
    reopened.Search("hit", silent_);
    // When the current match is deleted, the row below moves up into its place. FindNext must
    // therefore show row 0 again, now h-hit, with one match left, and not skip to row 1.
    reopened.DeleteRow(0); // the current match
    reopened.FindNext();
    EXPECT_THAT(view.events, ElementsAre("first 0/3", "deleted 0", "next 0/1"));
    // Two rows are left, so 2 is one past the end. In the next call row 1 exists, but the whole
    // selection is checked before anything is deleted, and -1 refuses it.
    EXPECT_THROW(reopened.DeleteRow(2), EditorException);
    EXPECT_THROW(reopened.DeleteRows({1, -1}), EditorException);
    EXPECT_THAT(RowEmails(reopened), ElementsAre("h-hit@x.org", "i-hit@x.org"))
        << "a selection with a row out of range deletes nothing";
}

// An older file may hold one mailbox under several spellings, each its own row, shown as it is.
// Delete, "Delete if inactive" and Move take the rows given and no other spelling, also in a
// selection long enough to be read at once. A copy that would replace a copy queued for the same
// list by an earlier command is asked about with that copy's texts; a row not copied stays.
TEST_F(MembersEditorTest, CommandsTakeTheGivenRowsAloneAmongSpellingsOfOneMailbox)
{
    auto list = List("");
    for (const char* email : {"ann@x.org", "bob@x.org", "ANN@X.org", "carl@x.org"})
        Store(list, email);
    MemberRecord inactive;
    inactive.SetEmail("Bob@X.org");
    inactive.SetActive(false);
    list.Insert(inactive);
    Store(list, "dora@x.org", "Dora");
    Store(list, "DORA@x.org", "Dorothea");
    MembersEditor editor(true, followUps_, list);
    RecordingView view;
    editor.AttachView(&view);

    editor.DeleteRow(2);
    EXPECT_THAT(view.events, ElementsAre("deleted 2"));
    EXPECT_THAT(RowEmails(editor), ElementsAre("ann@x.org", "bob@x.org", "carl@x.org", "Bob@X.org",
                                               "dora@x.org", "DORA@x.org"));
    editor.DeleteInactive({0, 1, 2, 3});
    EXPECT_THAT(RowEmails(editor),
                ElementsAre("ann@x.org", "bob@x.org", "carl@x.org", "dora@x.org", "DORA@x.org"));
    // Each command takes the list anew, as the page does.
    auto target = std::make_shared<MemberRecordCollection>(List("-target"));
    std::vector<std::string> asked;
    const auto refuse = [&asked](const MemberRowTexts& existing, const MemberRowTexts& incoming) {
        asked.push_back(existing[0] + " " + existing[1] + " > " + incoming[0]);
        return false;
    };
    editor.MoveTo(refuse, {4}, target, silent_);
    editor.MoveTo(refuse, {3}, std::make_shared<MemberRecordCollection>(List("-target")), silent_);
    EXPECT_THAT(asked, ElementsAre("DORA@x.org Dorothea > dora@x.org"));
    EXPECT_THAT(RowEmails(editor),
                ElementsAre("ann@x.org", "bob@x.org", "carl@x.org", "dora@x.org"));

    RecordingRecorder recorder;
    editor.Commit(silent_, recorder);
    EXPECT_THAT(Emails(list), ElementsAre("ann@x.org", "bob@x.org", "carl@x.org", "dora@x.org"));
    EXPECT_THAT(Emails(*target), ElementsAre("DORA@x.org"));
    EXPECT_THAT(recorder.removed,
                testing::UnorderedElementsAre("ANN@X.org", "Bob@X.org", "DORA@x.org"));

    auto longList = List("-long");
    StoreNumbered(longList, 1500);
    Store(longList, "M7@X.org");
    MembersEditor longEditor(true, followUps_, longList);
    std::vector<int> selected(1200);
    std::iota(selected.begin(), selected.end(), 0);
    longEditor.DeleteRows(selected, silent_);
    EXPECT_EQ(longEditor.GetRowCount(), 301);
    EXPECT_EQ(longEditor.GetRowTexts(300)[0], "M7@X.org");
}

TEST_F(MembersEditorTest, AddAsksWithBothMembersTextsAndReplacesOnlyWhenAllowed)
{
    auto list = List("");
    Store(list, "ann@x.org", "Ann", "Old");
    MembersEditor editor(true, followUps_, list);
    std::vector<std::string> asked;
    // Makes a callback with a fixed answer that notes both members' texts. Text 4 of a row is the
    // status, which is noted for the added member alone.
    auto answer = [&asked](bool replace) {
        return [&asked, replace](const MemberRowTexts& existing, const MemberRowTexts& added) {
            asked.push_back(existing[0] + " " + existing[1] + " " + existing[2] + " | " +
                            added[0] + " " + added[1] + " " + added[2] + " " + added[4]);
            return replace;
        };
    };
    auto member = [](const std::string& email, const std::string& last, bool active) {
        auto record = std::make_shared<MemberRecord>();
        record->SetEmail(email);
        record->SetFirstName("Ann");
        record->SetLastName(last);
        record->SetActive(active);
        return record;
    };

    // The declined member leaves the row as it was, which is why the second question still shows
    // "Ann Old". bob is new, so no question is asked for him; BOB is then asked about against the
    // bob that is pending and not yet stored.
    EXPECT_FALSE(editor.Add(answer(false), member("ANN@x.org", "Declined", true)));
    EXPECT_TRUE(editor.Add(answer(true), member("ann@X.org", "New", false)));
    EXPECT_TRUE(editor.Add(answer(true), member("bob@x.org", "Bob", true)));
    EXPECT_FALSE(editor.Add(answer(false), member("BOB@x.org", "Again", true)));
    EXPECT_THROW(editor.Add(answer(true), nullptr), EditorException);

    EXPECT_THAT(asked, ElementsAre("ann@x.org Ann Old | ANN@x.org Ann Declined Active",
                                   "ann@x.org Ann Old | ann@X.org Ann New Inactive",
                                   "bob@x.org Ann Bob | BOB@x.org Ann Again Active"));
    EXPECT_EQ(editor.GetRowCount(), 2);
    EXPECT_EQ(editor.GetRowTexts(0)[2], "New");
    EXPECT_EQ(editor.GetRowTexts(0)[4], "Inactive");
    RecordingRecorder recorder;
    editor.Commit(silent_, recorder);
    EXPECT_THAT(Emails(list), ElementsAre("ann@X.org", "bob@x.org"));
    // ann's replacement changes a member the list already had, so it is not reported as added.
    EXPECT_THAT(recorder.added, ElementsAre("bob@x.org"));
    EXPECT_FALSE(editor.IsModified());
}

// An import's spellings of one mailbox make one member: the replace question is asked of each
// further spelling, within the file as against a stored member (looked up in one batch, as an
// import does, and one by one), and a declined one leaves the first.
TEST_F(MembersEditorTest, AnImportAsksBeforeAddingAnotherSpellingOfAMailbox)
{
    auto list = List("");
    Store(list, "dora@BÜCHER.example", "Dora");
    MembersEditor editor(true, followUps_, list);
    std::vector<std::string> asked;
    auto keep = [&asked](const MemberRowTexts& existing, const MemberRowTexts& added) {
        asked.push_back(existing[0] + " | " + added[0]);
        return false;
    };
    // The first four are one mailbox: in lower case, in capitals, with the ü as a u and a
    // combining diaeresis, and with the domain in its Punycode form. The literal is split after
    // \x88 because a hex escape takes as many hex digits as follow, and the c of "cher" would be
    // one.
    const std::vector<std::string> file{
        "anna@bücher.example", "Anna@BÜCHER.example", "anna@bu\xCC\x88" "cher.example",
        "ANNA@xn--bcher-kva.example", "dora@xn--bcher-kva.example"};
    // The order of an import: the run is opened, the addresses are looked up together, the members
    // are added one by one, the looked-up addresses are dropped and the run is closed.
    editor.BeginAddRun();
    editor.PrefetchEmails(file);
    for (const std::string& email : file) {
        MemberRecord member;
        member.SetEmail(email);
        editor.AddCopy(keep, member);
    }
    editor.ForgetPrefetchedEmails();
    // Added after the looked-up addresses were dropped, so this one goes through a lookup of its
    // own and must reach the same stored member.
    MemberRecord late;
    late.SetEmail("dora@bu\xCC\x88" "cher.EXAMPLE");
    editor.AddCopy(keep, late);
    editor.EndAddRun();

    // Five questions for six members: the first anna meets nobody. The existing side keeps its
    // spelling throughout, because a declined member neither replaces the first nor joins the
    // rows.
    EXPECT_THAT(asked,
                ElementsAre("anna@bücher.example | Anna@BÜCHER.example",
                            "anna@bücher.example | anna@bu\xCC\x88" "cher.example",
                            "anna@bücher.example | ANNA@xn--bcher-kva.example",
                            "dora@BÜCHER.example | dora@xn--bcher-kva.example",
                            "dora@BÜCHER.example | dora@bu\xCC\x88" "cher.EXAMPLE"));
    RecordingRecorder recorder;
    editor.Commit(silent_, recorder);
    EXPECT_THAT(Emails(list), ElementsAre("dora@BÜCHER.example", "anna@bücher.example"));
}

// A stored row that the program's own connection gave another member's identity (so that the
// note of own writes vouches for it, and the identity alone finds it) is never the one an import
// of that member replaces: the row of the member's own address is.
TEST_F(MembersEditorTest, AnImportReplacesTheRowOfItsOwnAddressNotOneUnderItsIdentity)
{
    auto list = List("");
    Store(list, "gus@x.org", "Gus");
    Store(list, "bob@x.org", "Bob");
    // Now the rows of gus and bob both hold bob's key, and gus comes first by id, so a lookup that
    // stopped at the key would offer gus for replacement.
    mapper_.GetDatabase().Execute(
        "UPDATE members SET email_key = 'bob@x.org' WHERE email = 'gus@x.org';");
    MembersEditor editor(true, followUps_, list);
    std::vector<std::string> asked;
    auto replace = [&asked](const MemberRowTexts& existing, const MemberRowTexts& added) {
        asked.push_back(existing[0] + " | " + added[0]);
        return true;
    };
    MemberRecord member;
    member.SetEmail("BOB@x.org");
    member.SetFirstName("Robert");
    editor.BeginAddRun();
    editor.PrefetchEmails({member.GetEmail()});
    editor.AddCopy(replace, member);
    editor.ForgetPrefetchedEmails();
    editor.EndAddRun();
    EXPECT_THAT(asked, ElementsAre("bob@x.org | BOB@x.org"));
    RecordingRecorder recorder;
    editor.Commit(silent_, recorder);
    // Reads first names along with the addresses, which tells a replaced row from one that merely
    // kept its place: gus is untouched and bob's row holds the imported Robert.
    std::vector<std::string> stored;
    for (auto id : list.GetIds()) {
        const auto row = list.Load(id);
        stored.push_back(row->GetEmail() + " " + row->GetFirstName());
    }
    EXPECT_THAT(stored, ElementsAre("gus@x.org Gus", "BOB@x.org Robert"));
}

// An import run taken back: members it added go, members it replaced (stored ones, ones changed
// or added before the run, one replaced twice) are back as they were, and the commit stores
// exactly what was pending before the run. A run that is kept stays.
TEST_F(MembersEditorTest, ACancelledAddRunLeavesRowsAndBatchAsBeforeTheRun)
{
    auto list = List("");
    Store(list, "stored@x.org", "Stored", "Kept");
    Store(list, "changed@x.org", "Changed", "Stored");
    MembersEditor editor(true, followUps_, list);
    auto member = [](const std::string& email, const std::string& last) {
        auto record = std::make_shared<MemberRecord>();
        record->SetEmail(email);
        record->SetLastName(last);
        return record;
    };
    auto replace = [](const MemberRowTexts&, const MemberRowTexts&) { return true; };
    // Leaves two changes pending before the run, an edit of a stored member and an added one.
    // CancelAddRun must return to this state and not to the stored one.
    auto edited = editor.GetRecord(1);
    edited->SetLastName("Edited");
    editor.Update(edited);
    editor.Add(replace, member("added@x.org", "Before"));
    const std::vector<std::string> before = RowEmails(editor);
    auto lastNames = [&editor] {
        std::vector<std::string> names;
        for (int row = 0; row < editor.GetRowCount(); ++row)
            names.push_back(editor.GetRowTexts(row)[2]);
        return names;
    };
    const std::vector<std::string> namesBefore = lastNames();

    // The seven adds cover a new member, a stored one, one edited before, one added before, and
    // two replaced a second time within the run. Just new1 and new2 make new rows, so three rows
    // become five.
    editor.BeginAddRun();
    for (const char* email : {"new1@x.org", "STORED@x.org", "changed@x.org", "added@x.org",
                              "new2@x.org", "stored@x.org", "NEW1@x.org"})
        EXPECT_TRUE(editor.Add(replace, member(email, "Run")));
    EXPECT_EQ(editor.GetRowCount(), 5);
    editor.CancelAddRun();

    EXPECT_EQ(RowEmails(editor), before);
    EXPECT_EQ(lastNames(), namesBefore);
    EXPECT_EQ(editor.FindMemberByEmail("new1@x.org"), nullptr);
    ASSERT_NE(editor.FindMemberByEmail("stored@x.org"), nullptr);
    EXPECT_EQ(editor.FindMemberByEmail("stored@x.org")->GetLastName(), "Kept");
    // The run is taken back, but the edit and the added member from before it are still waiting
    // for Commit.
    EXPECT_TRUE(editor.IsModified());

    editor.BeginAddRun();
    EXPECT_TRUE(editor.Add(replace, member("kept@x.org", "Kept run")));
    editor.EndAddRun();
    editor.CancelAddRun(); // no run under way: nothing to take back
    RecordingRecorder recorder;
    editor.Commit(silent_, recorder);
    EXPECT_THAT(Emails(list), ElementsAre("stored@x.org", "changed@x.org", "added@x.org",
                                          "kept@x.org"));
    // The ids come in stored order: the two members stored first, then the added ones. The last
    // names show that none of the run's replacements reached the database.
    EXPECT_EQ(list.Load(list.GetIds()[0])->GetLastName(), "Kept");
    EXPECT_EQ(list.Load(list.GetIds()[1])->GetLastName(), "Edited");
    EXPECT_EQ(list.Load(list.GetIds()[2])->GetLastName(), "Before");
    EXPECT_THAT(recorder.added, ElementsAre("added@x.org", "kept@x.org"));

    // When the cancelled run held the sole change, the presenter must count as unmodified again,
    // or the page would ask to save nothing.
    MembersEditor untouched(true, followUps_, list);
    untouched.BeginAddRun();
    untouched.Add(replace, member("gone@x.org", "Run"));
    untouched.CancelAddRun();
    EXPECT_FALSE(untouched.IsModified());
}

class MoveTest : public MembersEditorTest {
protected:
    // Gives the source members an old subscription date, a follow-up position and a custom field,
    // so that a move shows which of them a copy keeps and which it resets. The m3 in the target
    // clashes with one of the rows moved.
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i) {
            MemberRecord member;
            member.SetEmail("m" + std::to_string(i) + "@x.org");
            member.SetSubscribedAt(boost::posix_time::time_from_string("2001-02-03 04:05:06"));
            member.SetCurrentFollowUpId("fu-1");
            member.SetCurrentFollowUpStatus(3);
            member.SetFollowUpStopped(true);
            member.SetCustomField("City", "Graz");
            source_.Insert(member);
        }
        Store(*target_, "m3@x.org", "Target", "Kept");
    }

    // Passes the list through unchanged; its purpose is to add the custom field while source_ is
    // being initialised, which is before SetUp stores a value in it. The check is needed because
    // the database may already have the field from another test.
    MemberRecordCollection WithCityField(MemberRecordCollection list)
    {
        if (!mapper_.HasCustomField("City"))
            mapper_.AddCustomField("City");
        return list;
    }

    // Moves m1, m3 and m4 and allows replacement, so the target's own m3 is overwritten while the
    // other two are new there.
    void Move(MembersEditor& editor)
    {
        auto replace = [](const MemberRowTexts&, const MemberRowTexts&) { return true; };
        editor.MoveTo(replace, {1, 3, 4}, target_, silent_);
    }

    // The base fixture's members are built before these, so mapper_ is ready for both
    // initialisers.
    MemberRecordCollection source_ = WithCityField(List("-source"));
    std::shared_ptr<MemberRecordCollection> target_ =
        std::make_shared<MemberRecordCollection>(List("-target"));
};

TEST_F(MoveTest, CommitStoresCopiesAsNewMembersAndLogsTheRemovals)
{
    MembersEditor editor(true, followUps_, source_);
    Move(editor);
    EXPECT_EQ(editor.GetRowCount(), 2);
    // The moved rows have left the presenter, but the target still holds just its own m3: copies
    // wait in a queue until Commit.
    EXPECT_EQ(Emails(*target_).size(), 1u);
    const auto before = boost::posix_time::second_clock::universal_time();
    RecordingRecorder recorder;
    editor.Commit(silent_, recorder);

    EXPECT_THAT(Emails(source_), ElementsAre("m0@x.org", "m2@x.org"));
    // m3 keeps the place of the member it replaced. The two new copies follow with m4 before m1,
    // from the last selected row upwards.
    EXPECT_THAT(Emails(*target_), ElementsAre("m3@x.org", "m4@x.org", "m1@x.org"));
    EXPECT_THAT(recorder.removed, testing::UnorderedElementsAre("m1@x.org", "m3@x.org", "m4@x.org"));
    for (auto id : target_->GetIds()) {
        auto member = target_->Load(id);
        SCOPED_TRACE(member->GetEmail());
        // The copy's subscription date must be about now. One day of allowance covers a time zone
        // or a date without a time, while the source's date in 2001 would still fail.
        EXPECT_GE(member->GetSubscribedAt() + boost::posix_time::hours(24), before);
        // The follow-up position belongs to the source list, so a copy starts without one; the
        // custom field describes the person and comes along.
        EXPECT_EQ(member->GetCurrentFollowUpId(), "");
        EXPECT_EQ(member->GetCurrentFollowUpStatus(), 0);
        EXPECT_FALSE(member->IsFollowUpStopped());
        EXPECT_EQ(member->GetCustomField("City"), "Graz");
        EXPECT_EQ(member->GetOwnerId(), target_->GetOwnerId());
    }
    EXPECT_EQ(editor.PendingCopyCount(), 0u);
}

TEST_F(MoveTest, AFailedCopyOrNoCommitLeavesBothListsAsTheyWere)
{
    {
        // Destroyed at the end of this block without a Commit. The checks after the failed commit
        // below would also notice anything it had written.
        MembersEditor cancelled(true, followUps_, source_);
        Move(cancelled);
    }
    // Makes SQLite refuse each insert for the target list, so that Commit fails on a copy.
    // Deletions from the source are not affected by the trigger, and would stay if they were not
    // in the same transaction.
    mapper_.GetDatabase().Execute(
        "CREATE TRIGGER refuse_copies BEFORE INSERT ON members WHEN NEW.owner_id = '" +
        target_->GetOwnerId() + "' BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
    MembersEditor editor(true, followUps_, source_);
    Move(editor);
    RecordingRecorder recorder;
    EXPECT_THROW(editor.Commit(silent_, recorder), std::exception);
    mapper_.GetDatabase().Execute("DROP TRIGGER refuse_copies;");

    EXPECT_EQ(Emails(source_).size(), 5u);
    EXPECT_THAT(Emails(*target_), ElementsAre("m3@x.org"));
    // The replacement of m3 must be undone along with the rest, so its last name is looked at and
    // not just its address.
    EXPECT_EQ(target_->Load(target_->GetIds().front())->GetLastName(), "Kept");
    // The removals are reported after the transaction has succeeded, so a failed commit leaves no
    // entry about members that are still in the list.
    EXPECT_TRUE(recorder.removed.empty());

    editor.Commit(silent_, recorder); // the batch and the copies were kept for another try
    // With the trigger gone the same batch goes through: five less the three moved leaves 2, and
    // m3 replaced plus m1 and m4 makes 3.
    EXPECT_EQ(Emails(source_).size(), 2u);
    EXPECT_EQ(Emails(*target_).size(), 3u);
}

TEST_F(MembersEditorTest, ExportWritesTheGoldenBytesWithPendingEditsAndReportsAnUnwritablePath)
{
    if (!mapper_.HasCustomField("Phone"))
        mapper_.AddCustomField("Phone");
    auto list = List("");
    MemberRecord plain;
    plain.SetEmail("ann@x.org");
    plain.SetFirstName("Ann");
    // A quote and a comma in one field: the export puts the field in quotes and doubles the inner
    // quote. The semicolon in the phone number and the line breaks in bob's fields call for quotes
    // as well.
    plain.SetLastName("O\"Neil, Jr.");
    plain.SetSubscribedAt(boost::posix_time::time_from_string("2024-05-06 23:59:00"));
    plain.SetCustomField("Phone", "1;2");
    list.Insert(plain);
    MemberRecord gone = plain;
    gone.SetEmail("gone@x.org");
    list.Insert(gone);
    MemberRecord lines;
    lines.SetEmail("bob@x.org");
    lines.SetFirstName("two\r\nlines");
    lines.SetLastName("stored");
    lines.SetActive(false);
    // A default ptime is not_a_date_time, which the export shows as "(no info)".
    lines.SetSubscribedAt(boost::posix_time::ptime());
    list.Insert(lines);

    MembersEditor editor(true, followUps_, list);
    editor.DeleteRow(1);
    auto added = std::make_shared<MemberRecord>();
    added->SetEmail("new@x.org");
    added->SetLastName("bare");
    added->SetSubscribedAt(boost::posix_time::time_from_string("2025-01-02 00:00:00"));
    editor.Add([](auto&, auto&) { return false; }, added);
    auto changed = editor.GetRecord(1);
    changed->SetLastName("cr\ronly");
    editor.Update(changed);

    const auto path = testsupport::MakeScratchFolder("export") / "out.csv";
    // An older file at the path must be replaced whole, with nothing of it left after the new
    // contents.
    testsupport::WriteFileBytes(path, "old contents");
    editor.Export(path, silent_);
    // A carriage return on its own is enough for quotes. A member without a phone number still
    // gets the last comma, so that all lines have six fields.
    EXPECT_EQ(testsupport::ReadFileBytes(path),
              "Email,First Name,Last Name,Status,Subscribed on,Phone\r\n"
              "ann@x.org,Ann,\"O\"\"Neil, Jr.\",Active,2024-05-06,\"1;2\"\r\n"
              "bob@x.org,\"two\r\nlines\",\"cr\ronly\",Inactive,(no info),\r\n"
              "new@x.org,,bare,Active,2025-01-02,\r\n");

    const auto locked = testsupport::MakeScratchFolder("locked");
    // Read and search permission without write, so no file can be created in the folder. Root is
    // not held back by this, hence the check of geteuid before a successful export counts as a
    // failure.
    chmod(locked.c_str(), 0500);
    try {
        editor.Export(locked / "out.csv", silent_);
        if (geteuid() != 0)
            ADD_FAILURE() << "export into a read-only folder succeeded";
    } catch (const EditorException& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Error saving file \"" + (locked / "out.csv").string() +
                      "\": Permission denied");
    }
    // Search permission on the locked folder is still there, so the lookup inside it gets as far
    // as finding nothing, and the message names the missing folder and not the permission.
    const auto missing = locked / "no-such-folder" / "out.csv";
    try {
        editor.Export(missing, silent_);
        ADD_FAILURE() << "export into a missing folder succeeded";
    } catch (const EditorException& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Error saving file \"" + missing.string() + "\": No such file or directory");
    }
    // Gives write permission back, without which the folder's contents could not be removed later.
    chmod(locked.c_str(), 0700);
}

// Exports over an older file, run over and over in a child killed at random moments: the file is
// always the old one or a whole export, and the next export clears the temporary files left.
TEST_F(MembersEditorTest, AKilledExportLeavesTheOldFileOrAWholeOne)
{
    auto list = List("");
    std::vector<MemberDaemon::MemberRecordPointer> members;
    for (int i = 0; i < 2000; ++i) {
        members.push_back(std::make_shared<MemberRecord>());
        members.back()->SetEmail("member" + std::to_string(i) + "@example.org");
        members.back()->SetLastName("Last");
        members.back()->SetOwnerId(list.GetOwnerId());
    }
    list.InsertMany(members, [](int) {});
    const auto folder = testsupport::MakeScratchFolder("killedexport");
    const auto path = folder / "out.csv";
    const std::string listName = list.GetOwnerId();
    // Takes the list's name and not the list itself, because the list is tied to the parent's
    // mapper and each child has to open its own.
    auto exportList = [&listName](const std::filesystem::path& target) {
        // A connection of the exporting process's own, as the program has.
        MemberDaemon::SqliteMemberMapper mapper(testsupport::DataFolder() / "members.db3",
                                                nullptr);
        FupDaemon::FollowUpInfoImpl followUps;
        MembersEditor editor(true, followUps, MemberRecordCollection(listName, mapper));
        MembersEditor::Progress silent;
        editor.Export(target, silent);
    };
    // An export that nobody interrupts gives the bytes every later result is compared with. The
    // file is removed again so that the last check can count a single file in the folder.
    ASSERT_EQ(testsupport::RunInChild([&] {
                  exportList(folder / "whole.csv");
                  return 0;
              }),
              0);
    const std::string whole = testsupport::ReadFileBytes(folder / "whole.csv");
    std::filesystem::remove(folder / "whole.csv");
    // Makes sure the export is long enough to be hit midway: 2000 members at more than 30 bytes a
    // line come to over 60,000 bytes.
    ASSERT_GT(whole.size(), 60'000u);
    const std::string old = "old contents\r\n";
    std::mt19937 random(3);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // Puts the old contents back in each round, as the round before may have finished its
        // export.
        testsupport::WriteFileBytes(path, old);
        const pid_t child = testsupport::StartChild([&] { exportList(path); });
        ASSERT_GT(child, 0);
        EXPECT_TRUE(testsupport::KillAtRandom(child, random, 1'000, 40'000));
        // Read after the child is dead. A half-written file would equal neither text, so this
        // fails if the export wrote straight to its target.
        const std::string now = testsupport::ReadFileBytes(path);
        EXPECT_TRUE(now == old || now == whole) << now.size() << " bytes";
    }
    // The export after the kills must both succeed and remove what they left behind; out.csv is
    // then the one entry in the folder.
    ASSERT_EQ(testsupport::RunInChild([&] {
                  exportList(path);
                  return 0;
              }),
              0);
    EXPECT_EQ(testsupport::ReadFileBytes(path), whole);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1)
        << "no temporary file is left";
}

} // namespace

namespace {

// A find over a list longer than the rows read places its matches from its own pass over the
// list: neither the find nor Find Next reads the list's ids again, nor counts the counted list.
TEST_F(MembersEditorTest, AFindPlacesItsMatchesWithoutReadingTheListsIdsAgain)
{
    MemberRecordCollection list = List("");
    StoreNumbered(list, 3000, {1800, 2900});
    MembersEditor editor(true, followUps_, list);
    RecordingView view;
    editor.AttachView(&view);
    // Done before the watch starts, so this count does not go into counts, and "count 3000" is the
    // first event.
    editor.CountRows();
    int idReads = 0, counts = 0, searches = 0;
    testsupport::SqliteStatementWatch watch(
        testsupport::SqliteStatementWatch::When::starting,
        [&idReads, &counts, &searches](sqlite3_stmt& statement) {
            const std::string_view sql = sqlite3_sql(&statement);
            // Each line adds 0 or 1. The three tell the statements apart by their text: a page of
            // ids for the rows, a count of the members, and the search itself with its LIKE.
            idReads += sql.starts_with("SELECT id FROM members WHERE owner_id = ? AND id");
            counts += sql.find("COUNT(*) FROM members") != sql.npos;
            searches += sql.find("LIKE") != sql.npos;
        });
    struct : MembersEditor::Progress {
        void Begin(int count) override { total = count; }
        void Step(int count) override { done += count; }
        int total = -1, done = 0;
    } progress;
    // On a thread of its own, as the page runs it: its connection, opened while the watch looks.
    std::thread([&] {
        editor.Search("needle", progress);
        editor.FindNext();
    }).join();
    // One search statement supplies both the matches and their rows. The second match on row 2900
    // is far below the rows read at first, and still no page of ids was needed to place it.
    EXPECT_THAT(view.events, ElementsAre("count 3000", "first 1800/2", "next 2900/0"));
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(idReads, 0);
    EXPECT_EQ(counts, 0);
    // The progress is announced as the number of members in the list, and the steps add up to the
    // same number.
    EXPECT_EQ(progress.total, 3000);
    EXPECT_EQ(progress.done, 3000);
    // Looked at after the counters were checked, as reading a row's texts may need statements of
    // its own. The rows after the last match are right too.
    EXPECT_EQ(editor.GetRowTexts(2900)[0], "m2900@x.org");
    EXPECT_EQ(editor.GetRowTexts(2999)[0], "m2999@x.org");
}

// An older or hand-made members file may hold a member under id 0: it is the list's first row,
// found by its address and by its text, and it can be deleted.
TEST_F(MembersEditorTest, AMemberStoredUnderIdZeroIsShownFoundAndDeleted)
{
    MemberRecordCollection list = List("");
    StoreNumbered(list, 300, {0, 200});
    // Ids given out by the store would not be 0, so the id is set by a script of its own, before
    // the presenter reads the list.
    testsupport::CreateDatabaseFromScript("UPDATE members SET id = 0 WHERE email = 'm0@x.org' AND "
                                          "owner_id = '" + list.GetOwnerId() + "';",
                                          testsupport::DataFolder() / "members.db3");
    MembersEditor editor(true, followUps_, list);
    RecordingView view;
    editor.AttachView(&view);
    EXPECT_EQ(editor.GetRowTexts(0)[0], "m0@x.org");

    // Found by its address in other capitals, then by its last name together with the member in
    // row 200. The list is counted once, by the first find, so "count 300" appears a single time.
    editor.FindByEmail("M0@x.org");
    editor.Search("needle", silent_);
    editor.FindNext();
    EXPECT_THAT(view.events, ElementsAre("count 300", "first 0/1", "first 0/2", "next 200/0"));
    // Reading from an id greater than 0 would lose the first row and give 299.
    EXPECT_EQ(RowEmails(editor).size(), 300u);

    RecordingRecorder recorder;
    editor.DeleteRows({0});
    editor.Commit(silent_, recorder);
    EXPECT_THAT(recorder.removed, ElementsAre("m0@x.org"));
    EXPECT_TRUE(list.FindIdsByEmail("m0@x.org").empty());
    EXPECT_EQ(list.Count(), 299);
}

// A list longer than the first read: the rows show before the count, and adding, finding and
// deleting count first, so an added member follows every stored one and matches land on their
// rows.
TEST_F(MembersEditorTest, ALongListCountsBeforeAddingFindingOrDeleting)
{
    MemberRecordCollection list = List("");
    StoreNumbered(list, 1000);

    const struct {
        const char* command;
        std::vector<std::string> events;
        int rows;
    } cases[] = {
        {"add", {"count 1000", "count 1001"}, 1001},
        {"find", {"count 1000", "first 900/1"}, 1000},
        {"delete", {"count 1000", "deleted 950"}, 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A new presenter for each case, none of them committed, so each starts from the 1000
        // stored members and uncounted rows.
        MembersEditor editor(true, followUps_, list);
        RecordingView view;
        editor.AttachView(&view);
        EXPECT_FALSE(editor.AreRowsCounted());
        EXPECT_LT(editor.GetRowCount(), 1000);
        EXPECT_EQ(editor.GetRowTexts(10)[0], "m10@x.org");
        const std::string command = c.command;
        if (command == "add") {
            auto member = std::make_shared<MemberRecord>();
            member->SetEmail("new@x.org");
            // If the rows were not counted first, the new member would land after the rows read so
            // far. With the count known its row is 1000, right after the stored rows 0 to 999.
            editor.Insert(member);
            EXPECT_EQ(editor.GetRowTexts(1000)[0], "new@x.org");
        } else if (command == "find") {
            editor.Search("m900@", silent_);
        } else {
            // Row 950 is beyond the rows read at first. After the deletion m951 has moved up into
            // it, which shows that the right member went.
            editor.DeleteRows({950}, silent_);
            EXPECT_EQ(editor.GetRowTexts(950)[0], "m951@x.org");
        }
        EXPECT_EQ(view.events, c.events);
        EXPECT_EQ(editor.GetRowCount(), c.rows);
    }
}

} // namespace
