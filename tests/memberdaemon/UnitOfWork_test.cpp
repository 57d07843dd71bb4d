/*
 * Exercises a unit of work that collects new, changed and deleted member records in memory and
 * writes them to a list in an SQLite file in one commit. The tests store some rows directly,
 * register pending changes on top, and check that lookups, searches and filters answer from both
 * together. They then commit and compare the callbacks, the record ids and the rows with what was
 * registered. Pending new records carry temporary ids counting down from -10000 until a commit
 * gives them row ids. The last tests cover a commit that fails and is repeated, refused records,
 * and a large batch whose records the caller has let go.
 */
#include "memberdaemon/UnitOfWork.h"

#include "memberdaemon/MemberRecordCollection.h"

#include "MemberTestSupport.h"
#include "memberdaemon/MemberRow.h"

#include "sqlite3x/DatabaseError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::int32_t>;
using Texts = std::vector<std::string>;
using MemberDaemon::MemberReader;
using MemberDaemon::MemberRecordCollection;
using MemberDaemon::MemberRecordPointer;
using MemberDaemon::SqliteMemberMapper;
using MemberDaemon::UnitOfWork;
using membertest::MakeMember;

// What the callbacks of Commit and Search were called with, in order.
struct CallLog {
    // One vector shared by the callbacks, so a comparison also checks the order between begin,
    // removed, inserted and end. The callbacks capture this, so the log must outlive the call they
    // are handed to.
    Texts calls;
    UnitOfWork::BeginCallback Begin()
    {
        return [this](int count) { calls.push_back("begin " + std::to_string(count)); };
    }
    UnitOfWork::EndCallback End()
    {
        return [this] { calls.push_back("end"); };
    }
    UnitOfWork::AddressCallback Removed()
    {
        return [this](const std::string& address) { calls.push_back("removed " + address); };
    }
    UnitOfWork::AddressCallback Inserted()
    {
        return [this](const std::string& address) { calls.push_back("inserted " + address); };
    }
};

// googletest builds a new fixture for each test, so unit_ starts without pending records and its
// temporary ids start at -10000 again; the literal ids in the tests rely on that.
class UnitOfWorkTest : public testing::Test {
protected:
    // Inserts through the list and bypasses unit_, so the row is already stored when the test
    // starts registering changes. The id is read after Insert, which sets it on the record.
    std::int32_t Store(const std::string& email, const std::string& first = "")
    {
        auto record = MakeMember(email, "list", first);
        list_.Insert(*record);
        return record->GetId();
    }

    // Every row of the file, so that a test can tell whether anything at all was written.
    Texts TableRows()
    {
        // In SQL, joining text with NULL gives NULL, so without ifnull one unset column would
        // blank out the whole row. Sorting by id makes two snapshots comparable.
        return membertest::QueryTexts(
            mapper_, "SELECT id || '|' || owner_id || '|' || email || '|' || ifnull(first, '') || "
                     "'|' || ifnull(is_fup_stopped, '') FROM members ORDER BY id;");
    }

    int CountRowsWithEmail(const std::string& email)
    {
        return mapper_.GetDatabase().ExecuteIntWithArgs(
            "SELECT COUNT(*) FROM members WHERE email = ?;", email);
    }

    // Members are constructed in this order and destroyed in reverse: the collections are built on
    // the mapper and the unit on list_, so keep the mapper first and the unit last.
    SqliteMemberMapper mapper_{membertest::NewMembersPath("unit"), nullptr};
    MemberRecordCollection list_{"list", mapper_};
    MemberRecordCollection other_{"other", mapper_};
    UnitOfWork unit_{list_};
};

TEST_F(UnitOfWorkTest, NewRecordsGetTemporaryIdsAfterTheStoredOnes)
{
    std::int32_t first = Store("a@example.com");
    std::int32_t second = Store("b@example.com");
    auto newOne = MakeMember("n1@example.com", "other");
    auto newTwo = MakeMember("n2@example.com", "");
    // Registering writes to the caller's own object: it receives the temporary id and the owner of
    // the unit's list, replacing both "other" and the empty owner.
    unit_.RegisterNew(newOne);
    unit_.RegisterNew(newTwo);

    EXPECT_EQ(newOne->GetId(), -10000);
    EXPECT_EQ(newTwo->GetId(), -10001);
    EXPECT_EQ(newOne->GetOwnerId(), "list");
    // Stored ids come first, then the pending ones in the order they were registered, which here
    // is not numeric order.
    EXPECT_EQ(unit_.GetIds(), (Ids{first, second, -10000, -10001}));
    EXPECT_EQ(unit_.Get(-10001), newTwo);
    // -10000 is the highest temporary id; -9999 lies just outside the range.
    EXPECT_TRUE(MemberDaemon::IsTemporaryMemberId(-10000));
    EXPECT_FALSE(MemberDaemon::IsTemporaryMemberId(-9999));
}

TEST_F(UnitOfWorkTest, NewRecordDeletedAgainLeavesNoTrace)
{
    std::int32_t stored = Store("a@example.com");
    auto dropped = MakeMember("gone@example.com", "");
    unit_.RegisterNew(dropped);
    // The record has no row yet, so deleting it only withdraws it from the pending ones.
    unit_.RegisterDeleted(dropped->GetId());

    EXPECT_EQ(unit_.GetIds(), Ids{stored});
    EXPECT_TRUE(unit_.FindIdsByEmail("gone@example.com").empty());
    EXPECT_EQ(unit_.Get(-10000), nullptr);

    auto kept = MakeMember("kept@example.com", "");
    unit_.RegisterNew(kept);
    // The withdrawn id -10000 is not handed out again, so an id somebody still remembers cannot
    // come to mean another member.
    EXPECT_EQ(kept->GetId(), -10001);
    CallLog log;
    unit_.Commit(log.Begin(), {}, log.End(), log.Removed(), log.Inserted());
    // The withdrawn record counts neither as an insert nor as a removal, hence 1 and no removed
    // call.
    EXPECT_EQ(log.calls, (Texts{"begin 1", "inserted kept@example.com", "end"}));
    EXPECT_EQ(CountRowsWithEmail("gone@example.com"), 0);
    EXPECT_EQ(list_.GetIds(), (Ids{stored, kept->GetId()}));
}

TEST_F(UnitOfWorkTest, ChangedAddressIsFoundUnderTheNewOneOnlyInAnyCase)
{
    std::int32_t id = Store("old@example.com");
    Store("new@example.com"); // another member that already has the new address
    MemberRecordPointer record = unit_.Get(id);
    ASSERT_TRUE(record);
    record->SetEmail("New@Example.com");
    unit_.RegisterDirty(record);

    EXPECT_TRUE(unit_.FindIdsByEmail("old@example.com").empty());
    // id is found through its pending address and id + 1, the second row stored, through its row.
    // Both match although the letter case differs in the query.
    EXPECT_EQ(unit_.FindIdsByEmail("NEW@example.COM"), (Ids{id, id + 1}));

    // A second record of the same id replaces the first, index entry included.
    MemberRecordPointer again = unit_.Get(id);
    // While a pending record exists, Get hands out that very object and not a fresh copy of the
    // row.
    EXPECT_EQ(again, record);
    auto replacement = MakeMember("third@example.com", "list");
    replacement->SetId(id);
    unit_.RegisterDirty(replacement);
    EXPECT_EQ(unit_.FindIdsByEmail("new@example.com"), Ids{id + 1});
    EXPECT_EQ(unit_.FindIdsByEmail("THIRD@example.com"), Ids{id});
    EXPECT_EQ(unit_.Get(id), replacement);
}

// An import looks up a batch's addresses in one read; the answers are those of single lookups,
// pending changes and letter case included, and a commit drops what was read.
TEST_F(UnitOfWorkTest, PrefetchedAddressesAnswerAsSingleLookupsDo)
{
    std::int32_t moved = Store("moved@example.com");
    Store("kept@example.com");
    std::int32_t deleted = Store("gone@example.com");
    MemberRecordPointer record = unit_.Get(moved);
    record->SetEmail("elsewhere@example.com");
    unit_.RegisterDirty(record);
    unit_.RegisterDeleted(deleted);
    unit_.RegisterNew(MakeMember("new@example.com", "list"));
    const std::vector<std::string> queries{"moved@example.com", "KEPT@example.com",
                                           "gone@example.com",  "Elsewhere@example.com",
                                           "new@EXAMPLE.com",   "absent@example.com"};
    // The answers before any prefetch serve as the expected ones. They cover a changed address, a
    // stored one, a deleted one, the new address of a changed member, a new member and an unknown
    // address.
    std::vector<Ids> single;
    for (const std::string& email : queries)
        single.push_back(unit_.FindIdsByEmail(email));

    unit_.PrefetchStoredEmails(queries);
    for (std::size_t i = 0; i < queries.size(); ++i)
        EXPECT_EQ(unit_.FindIdsByEmail(queries[i]), single[i]) << queries[i];

    // A batch of an import is read a few hundred addresses at a time; a stored address is found
    // wherever it comes, also twice.
    std::vector<std::string> batch;
    for (int i = 0; i < 1200; ++i)
        batch.push_back(i == 3 || i == 1100 ? "kept@example.com"
                                            : i == 700 ? "Moved@Example.com"
                                                       : "absent" + std::to_string(i) + "@x.org");
    unit_.PrefetchStoredEmails(batch);
    // Index 700 asks for the old address of the moved member, so it expects single[0]; 3 and 1100
    // expect single[1], the kept member; 4 and 1199 expect single[5], the unknown address.
    for (int i : {3, 700, 1100, 4, 1199})
        EXPECT_EQ(unit_.FindIdsByEmail(batch[static_cast<std::size_t>(i)]),
                  single[i == 700 ? 0 : i == 3 || i == 1100 ? 1 : 5])
            << i;
    // Makes sure the comparisons above included a real hit and did not just match empty lists with
    // each other.
    EXPECT_EQ(single[1].size(), 1u);

    unit_.CommitSilently();
    // Before the commit this address had no stored row, so an answer kept from the prefetch would
    // now miss the member.
    EXPECT_EQ(unit_.FindIdsByEmail("elsewhere@example.com"), Ids{moved});
    EXPECT_EQ(unit_.FindIdsByEmail("new@example.com").size(), 1u);
}

TEST_F(UnitOfWorkTest, DeletedMemberDisappearsFromEveryQueryAndIsReportedAfterCommit)
{
    std::int32_t kept = Store("kept@example.com", "Smith");
    std::int32_t deleted = Store("deleted@example.com", "Smith");
    unit_.RegisterDeleted(deleted);

    EXPECT_EQ(unit_.Get(deleted), nullptr);
    EXPECT_EQ(unit_.GetIds(), Ids{kept});
    EXPECT_TRUE(unit_.FindIdsByEmail("deleted@example.com").empty());
    EXPECT_EQ(unit_.Search("smith", {}, {}, {}), Ids{kept});
    // The filter accepts whatever it is shown, so the deleted member can be missing only because
    // the unit leaves it out.
    EXPECT_EQ(unit_.EnumIdsFiltered([](MemberReader&) { return true; }), Ids{kept});

    CallLog log;
    unit_.Commit(log.Begin(), {}, log.End(), log.Removed(), log.Inserted());
    // Only an id was registered for deletion, yet the callback reports the address that belonged
    // to it.
    EXPECT_EQ(log.calls, (Texts{"begin 1", "removed deleted@example.com", "end"}));
    EXPECT_EQ(list_.GetIds(), Ids{kept});
}

TEST_F(UnitOfWorkTest, SearchJoinsStoredAndPendingMembers)
{
    std::int32_t storedMatch = Store("a@example.com", "Smithers");
    std::int32_t renamed = Store("b@example.com", "Smith");
    Store("c@example.com", "Jones");
    MemberRecordPointer record = unit_.Get(renamed);
    record->SetFirstName("Brown"); // no longer matches, though its stored row does
    unit_.RegisterDirty(record);
    unit_.RegisterNew(MakeMember("new@example.com", "", "SMITH"));
    unit_.RegisterNew(MakeMember("blank@example.com", "", "  "));

    CallLog log;
    int steps = 0;
    Ids found = unit_.Search(
        "smith", log.Begin(), [&](int count) { steps += count; }, log.End());
    // The renamed member is judged by its pending name and drops out. The new one matches "SMITH"
    // regardless of case, and the blank one, -10001, does not match.
    EXPECT_EQ(found, (Ids{storedMatch, -10000}));
    // Three stored rows plus three pending records make 6; the renamed member is counted in both
    // groups.
    EXPECT_EQ(log.calls, (Texts{"begin 6", "end"}));
    EXPECT_EQ(steps, 6); // the stored rows of the list and the pending records
    // A query of spaces finds nothing, even though a pending member has exactly two spaces as
    // first name.
    EXPECT_TRUE(unit_.Search("  ", {}, {}, {}).empty());
}

TEST_F(UnitOfWorkTest, FilteredIdsKeepStoredRowsThatPassAndAddPendingOnes)
{
    std::int32_t stopped = Store("stopped@example.com");
    std::int32_t willStop = Store("will-stop@example.com");
    Store("running@example.com");
    // Sets the flag in the row itself, so that the stored and the pending version of this member
    // disagree once it is resumed below.
    mapper_.GetDatabase().ExecuteWithArgs("UPDATE members SET is_fup_stopped = 1 WHERE id = ?;",
                                          stopped);
    MemberRecordPointer resumed = unit_.Get(stopped);
    resumed->SetFollowUpStopped(false);
    unit_.RegisterDirty(resumed);
    MemberRecordPointer nowStopped = unit_.Get(willStop);
    nowStopped->SetFollowUpStopped(true);
    unit_.RegisterDirty(nowStopped);
    auto newStopped = MakeMember("new@example.com", "");
    newStopped->SetFollowUpStopped(true);
    unit_.RegisterNew(newStopped);

    auto isStopped = [](MemberReader& reader) { return reader.IsFollowUpStopped(); };
    // Unlike Search, the filter keeps a stored row that passes even if its pending version does
    // not, which is why stopped is listed. willStop passes only in its pending version and -10000
    // exists only as pending.
    EXPECT_EQ(unit_.EnumIdsFiltered(isStopped), (Ids{stopped, willStop, -10000}));
}

TEST_F(UnitOfWorkTest, CommitStoresTheBatchAndKeepsCountingTemporaryIds)
{
    std::int32_t changed = Store("changed@example.com", "Old");
    std::int32_t deleted = Store("deleted@example.com");
    MemberRecordPointer record = unit_.Get(changed);
    record->SetFirstName("New");
    unit_.RegisterDirty(record);
    unit_.RegisterDeleted(deleted);
    auto first = MakeMember("first@example.com", "");
    auto second = MakeMember("second@example.com", "");
    unit_.RegisterNew(first);
    unit_.RegisterNew(second);

    CallLog log;
    int steps = 0;
    unit_.Commit(
        log.Begin(), [&](int count) { steps += count; }, log.End(), log.Removed(), log.Inserted());
    // One change, one deletion and two new records make 4. The update has no address callback, and
    // the removal is reported before the inserts.
    EXPECT_EQ(log.calls,
              (Texts{"begin 4", "removed deleted@example.com", "inserted first@example.com",
                     "inserted second@example.com", "end"}));
    EXPECT_EQ(steps, 4);
    // deleted held the highest id in the table, so a greater one shows that the new row did not
    // take over the id of the row being removed.
    EXPECT_GT(first->GetId(), deleted);
    EXPECT_EQ(second->GetId(), first->GetId() + 1);
    EXPECT_EQ(list_.Load(changed)->GetFirstName(), "New");
    EXPECT_EQ(list_.Load(second->GetId())->GetOwnerId(), "list");
    EXPECT_EQ(list_.Load(deleted), nullptr);
    EXPECT_EQ(unit_.GetIds(), list_.GetIds());
    EXPECT_EQ(unit_.Get(changed)->GetFirstName(), "New");

    auto third = MakeMember("third@example.com", "");
    unit_.RegisterNew(third);
    // The count goes on after a commit: -10000 and -10001 were used by the first batch, so the
    // next record gets -10002.
    EXPECT_EQ(third->GetId(), -10002);

    log.calls.clear();
    UnitOfWork empty(list_);
    Texts before = TableRows();
    empty.Commit(log.Begin(), {}, log.End(), log.Removed(), log.Inserted());
    // Without pending records begin and end are still called, so a caller can rely on the pair.
    EXPECT_EQ(log.calls, (Texts{"begin 0", "end"}));
    EXPECT_EQ(TableRows(), before);
}

// A trigger that raises stops the commit at one of its writes: after the update and part of the
// inserts, or after every update and insert when the deletion starts.
TEST_F(UnitOfWorkTest, FailedCommitChangesNothingAndTheRetryStoresEachMemberOnce)
{
    const char* const faults[] = {
        "CREATE TRIGGER fault BEFORE INSERT ON members WHEN NEW.email = 'second@example.com' "
        "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;",
        "CREATE TRIGGER fault BEFORE DELETE ON members BEGIN SELECT RAISE(ABORT, 'injected "
        "failure'); END;",
    };
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        mapper_.GetDatabase().Execute("DELETE FROM members;");
        std::int32_t changed = Store("changed@example.com", "Old");
        std::int32_t deleted = Store("deleted@example.com");
        // A unit of its own for each round, so that the temporary ids start at -10000 again and
        // nothing is left pending from the round before.
        UnitOfWork unit(list_);
        MemberRecordPointer record = unit.Get(changed);
        record->SetFirstName("New");
        unit.RegisterDirty(record);
        unit.RegisterDeleted(deleted);
        auto first = MakeMember("first@example.com", "");
        auto second = MakeMember("second@example.com", "");
        unit.RegisterNew(first);
        unit.RegisterNew(second);

        Texts before = TableRows();
        mapper_.GetDatabase().Execute(fault);
        CallLog log;
        EXPECT_THROW(unit.Commit(log.Begin(), {}, log.End(), log.Removed(), log.Inserted()),
                     sqlite3x::database_error);
        // end is called although the commit throws, while no address is reported, because nothing
        // was stored in the end.
        EXPECT_EQ(log.calls, (Texts{"begin 4", "end"}));
        EXPECT_EQ(TableRows(), before);
        // In the second round both inserts had gone through before the deletion failed, so the
        // records must get their temporary ids back; otherwise the unit could no longer find them
        // under the ids it lists.
        EXPECT_EQ(first->GetId(), -10000);
        EXPECT_EQ(second->GetId(), -10001);
        // The record must still count as modified, or the retry could pass over its change.
        EXPECT_TRUE(record->IsModified());
        EXPECT_EQ(unit.GetIds(), (Ids{changed, -10000, -10001}));
        EXPECT_EQ(unit.FindIdsByEmail("FIRST@example.com"), Ids{-10000});

        // The retry uses the same unit without registering anything again, so what it stores comes
        // from the state the failed commit left behind.
        mapper_.GetDatabase().Execute("DROP TRIGGER fault;");
        log.calls.clear();
        unit.Commit(log.Begin(), {}, log.End(), log.Removed(), log.Inserted());
        EXPECT_EQ(log.calls,
                  (Texts{"begin 4", "removed deleted@example.com", "inserted first@example.com",
                         "inserted second@example.com", "end"}));
        EXPECT_EQ(CountRowsWithEmail("first@example.com"), 1);
        EXPECT_EQ(CountRowsWithEmail("second@example.com"), 1);
        EXPECT_EQ(CountRowsWithEmail("deleted@example.com"), 0);
        EXPECT_EQ(list_.Load(changed)->GetFirstName(), "New");
        EXPECT_EQ(list_.GetIds(), (Ids{changed, first->GetId(), second->GetId()}));
    }
}

TEST_F(UnitOfWorkTest, RefusesRecordsItCannotStore)
{
    auto pending = MakeMember("pending@example.com", "");
    unit_.RegisterNew(pending);
    auto unknownTemporary = MakeMember("unknown@example.com", "");
    // Lies in the temporary range, but this unit has handed out only -10000, so there is no
    // pending record it could replace.
    unknownTemporary->SetId(-10050);

    EXPECT_THROW(unit_.RegisterNew(nullptr), std::runtime_error);
    EXPECT_THROW(unit_.RegisterDirty(nullptr), std::runtime_error);
    // A record that is already pending is refused, which keeps it from being inserted twice.
    EXPECT_THROW(unit_.RegisterNew(pending), std::runtime_error);
    EXPECT_THROW(unit_.RegisterDirty(unknownTemporary), std::runtime_error);
    // The refused calls leave the pending record and its id as they were.
    EXPECT_EQ(pending->GetId(), -10000);
    EXPECT_EQ(unit_.GetIds(), Ids{-10000});

    unit_.CommitSilently();
    EXPECT_EQ(CountRowsWithEmail("pending@example.com"), 1);
}

// An import registers many records and lets go of them, and the unit of work keeps those packed;
// every question and the commit must answer as they would with the objects. A few records stay
// held by the caller, who changes them after registering them.
TEST_F(UnitOfWorkTest, ManyNewRecordsThatNobodyHoldsAnswerAsTheObjectsWould)
{
    mapper_.AddCustomField("Phone");
    constexpr int count = 12000; // past the first megabyte: most are read back from disk
    // Builds the same record for the same n each time, so the stored rows can later be compared
    // with fresh copies. The remainders spread the values so that neighbouring records differ.
    auto make = [](int n) {
        auto record = MakeMember("member" + std::to_string(n) + "@example.org", "", "First" +
                                                                                std::to_string(n));
        record->SetNotes(n % 7 == 0 ? "has the needle" : "plain");
        record->SetActive(n % 2 == 0);
        record->SetCurrentFollowUpId(n % 3 == 0 ? "{FUP-3}" : "");
        record->SetFollowUpStopped(n % 5 == 0);
        // Negative for n below 250, so packing has to preserve the sign as well.
        record->SetCurrentFollowUpStatus(n - 250);
        // From n = 2 on the time passes midnight of a leap day into 1 March.
        record->SetSubscribedAt(boost::posix_time::time_from_string("2020-02-29 23:59:58") +
                                boost::posix_time::seconds(n));
        // A default ptime is not_a_date_time, so an unset time has to survive packing too.
        record->SetCurrentFollowUpAt(boost::posix_time::ptime());
        record->SetLastReplyAt(boost::posix_time::time_from_string("2019-01-01 00:00:00"));
        if (n % 4 == 0)
            record->SetCustomField("Phone", "+49 " + std::to_string(n));
        return record;
    };
    std::vector<MemberRecordPointer> held;
    for (int n = 0; n < count; ++n) {
        MemberRecordPointer record = make(n);
        unit_.RegisterNew(record);
        // Keeps one record in a hundred, 120 in total; the others lose their last pointer outside
        // the unit when the loop body ends.
        if (n % 100 == 0)
            held.push_back(record);
    }
    // The unit is not told of this change. It has to reach the rows all the same, so a copy packed
    // at registration must not win over an object that is still held.
    for (const auto& record : held)
        record->SetLastName("changed after registering");
    // Holds because the records are the first ones registered in this unit and in order of n: n =
    // 321 has the id -10321.
    auto idOf = [](int n) { return static_cast<std::int32_t>(-10000 - n); };

    EXPECT_EQ(unit_.GetIds().size(), static_cast<std::size_t>(count));
    EXPECT_EQ(unit_.FindIdsByEmail("MEMBER321@Example.ORG"), Ids{idOf(321)});
    Ids needles;
    for (int n = 0; n < count; n += 7)
        needles.push_back(idOf(n));
    EXPECT_EQ(unit_.Search("NEEDLE", {}, {}, {}), needles);
    Ids stopped;
    // The flag is set on multiples of 5 and the id "{FUP-3}" on multiples of 3, so both hold on
    // multiples of 15.
    for (int n = 0; n < count; n += 15)
        stopped.push_back(idOf(n));
    EXPECT_EQ(unit_.EnumIdsFiltered([](MemberReader& reader) {
        return reader.IsFollowUpStopped() && reader.GetCurrentFollowUpId() == "{FUP-3}";
    }),
              stopped);

    MemberRecordPointer fetched = unit_.Get(idOf(321));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->GetId(), idOf(321));
    EXPECT_EQ(fetched->GetEmail(), "member321@example.org");
    // Changed without RegisterDirty. As fetched stays in scope, the commit must write this name,
    // which the row comparison at the end expects for n = 321.
    fetched->SetFirstName("Fetched");
    EXPECT_EQ(unit_.Get(idOf(321)), fetched) << "the same object while it is held";
    unit_.RegisterDeleted(idOf(322));
    EXPECT_TRUE(unit_.FindIdsByEmail("member322@example.org").empty());
    auto replacement = make(323);
    replacement->SetId(idOf(323));
    replacement->SetEmail("replaced@example.org");
    // A temporary id is accepted here because it belongs to a pending record; the replacement
    // takes its place, index entry included.
    unit_.RegisterDirty(replacement);
    EXPECT_TRUE(unit_.FindIdsByEmail("member323@example.org").empty());
    EXPECT_EQ(unit_.FindIdsByEmail("replaced@example.org"), Ids{idOf(323)});

    Texts inserted;
    unit_.Commit({}, {}, {}, {}, [&](const std::string& address) { inserted.push_back(address); });
    ASSERT_EQ(inserted.size(), static_cast<std::size_t>(count - 1));
    EXPECT_EQ(inserted[0], "member0@example.org");
    // Member 322 was deleted, so from there on positions lag by one and member 323 is found at
    // 322. Its replacement kept its place in the order.
    EXPECT_EQ(inserted[322], "replaced@example.org");
    EXPECT_EQ(inserted.back(), "member" + std::to_string(count - 1) + "@example.org");
    EXPECT_GT(held[1]->GetId(), 0) << "a held record carries its row id";

    Ids stored = list_.GetIds();
    ASSERT_EQ(stored.size(), static_cast<std::size_t>(count - 1));
    // Position in stored. It advances only for members that have a row, so it stays one behind n
    // after the deleted one.
    int row = 0;
    for (int n = 0; n < count; ++n) {
        if (n == 322)
            continue;
        // Rebuilds what the row should hold: the record as first made, or the replacement, with
        // the changes the test applied later added below.
        auto expected = n == 323 ? replacement : make(n);
        expected->SetOwnerId("list");
        if (expected->GetCustomFields().empty())
            expected->SetCustomField("Phone", ""); // a stored row has every column
        if (n % 100 == 0)
            expected->SetLastName("changed after registering");
        if (n == 321)
            expected->SetFirstName("Fetched");
        auto loaded = list_.Load(stored[static_cast<std::size_t>(row++)]);
        // Compares column values, not objects, so a field lost or altered on the way through
        // packing, disk and commit shows up with its member number.
        EXPECT_EQ(MemberDaemon::MakeColumnValues(*loaded), MemberDaemon::MakeColumnValues(*expected))
            << "member " << n;
    }
}

} // namespace
