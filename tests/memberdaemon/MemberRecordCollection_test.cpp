/*
 * Checks that a MemberRecordCollection behaves as one owner's view of a members database that
 * several owners share. The fixture puts the collections "list" and "other" on a single mapper, so
 * a write through one can be checked for effects on the other. Refusals go through
 * ExpectRefusedArguments, after which the tests read the stored rows again to see that nothing
 * changed. The last test builds its own mappers, because it needs two paths to one file and a
 * second file.
 */
#include "memberdaemon/MemberRecordCollection.h"

#include "MemberTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<std::int32_t>;
using MemberDaemon::ComparisonOperator;
using MemberDaemon::MemberRecord;
using MemberDaemon::MemberRecordCollection;
using MemberDaemon::MemberRecordFilter;
using MemberDaemon::MemberRecordFilterField;
using MemberDaemon::MemberRecordPointer;
using MemberDaemon::SqliteMemberMapper;
using membertest::MakeMember;

// Passes only for a std::runtime_error whose message holds the expected text; an exception of
// another type leaves the helper and fails the test. Its own failures are non-fatal, so the caller
// still goes on to check the stored state.
void ExpectRefusedArguments(const std::function<void()>& work)
{
    try {
        work();
        ADD_FAILURE() << "the arguments were accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("Invalid arguments have been passed"),
                  std::string::npos)
            << error.what();
    }
}

class MemberRecordCollectionTest : public testing::Test {
protected:
    // Must stay declared before the two collections: members are initialised in declaration order,
    // and both constructors take the mapper.
    SqliteMemberMapper mapper_{membertest::NewMembersPath(), nullptr};
    MemberRecordCollection list_{"list", mapper_};
    MemberRecordCollection other_{"other", mapper_};
};

TEST_F(MemberRecordCollectionTest, InsertStampsTheCollectionsOwner)
{
    // The record arrives with the wrong owner on purpose, so Insert has to overwrite it both in
    // the caller's object and in the stored row.
    auto record = MakeMember("a@example.com", "other");
    list_.Insert(*record);
    EXPECT_EQ(record->GetOwnerId(), "list");
    EXPECT_EQ(list_.Load(record->GetId())->GetOwnerId(), "list");
    // The null entry is skipped rather than refused: one earlier insert plus one real record gives
    // 2.
    list_.InsertMany({MakeMember("b@example.com", "other"), nullptr}, {});
    EXPECT_EQ(list_.Count(), 2);
    EXPECT_EQ(other_.Count(), 0);
}

TEST_F(MemberRecordCollectionTest, UpdateRefusesRecordsOfAnotherList)
{
    auto foreign = MakeMember("a@example.com", "");
    other_.Insert(*foreign);
    foreign->SetFirstName("changed");
    ExpectRefusedArguments([&] { list_.Update(*foreign); });
    // Only the object in memory says "changed"; the stored row still has the empty first name it
    // was inserted with.
    EXPECT_EQ(other_.Load(foreign->GetId())->GetFirstName(), "");

    std::vector<MemberRecordPointer> batch;
    for (int index = 0; index < 9; ++index) {
        auto record = MakeMember("m" + std::to_string(index) + "@example.com", "");
        list_.Insert(*record);
        record->SetFirstName("changed");
        batch.push_back(record);
    }
    // The foreign record goes last, behind nine acceptable ones. A batch that checked owners while
    // writing would have stored those nine by the time it failed, and the filter below would find
    // them.
    batch.push_back(foreign);
    ExpectRefusedArguments([&] { list_.UpdateMany(batch, {}); });
    MemberRecordFilter changed;
    changed.AddCondition(MemberRecordFilterField::FromName("First-Name"),
                         ComparisonOperator::FromName("equal to"), "changed");
    EXPECT_TRUE(list_.FindIds(changed).empty());

    // The same nine objects still carry their changed names, so removing the foreign record is all
    // it takes for the batch to go through.
    batch.pop_back();
    list_.UpdateMany(batch, {});
    EXPECT_EQ(list_.FindIds(changed).size(), 9u);
}

TEST_F(MemberRecordCollectionTest, InsertOrUpdateByEmailKeepsTheCarriedOwners)
{
    auto mine = MakeMember("a@example.com", "list");
    auto theirs = MakeMember("b@example.com", "other");
    // Unlike Insert, this call does not stamp its own owner: the record carrying "other" ends up
    // in the other list.
    list_.InsertOrUpdateByEmail({mine, theirs}, false, {});
    EXPECT_EQ(list_.GetIds(), Ids{mine->GetId()});
    EXPECT_EQ(other_.GetIds(), Ids{theirs->GetId()});
}

TEST_F(MemberRecordCollectionTest, LoadByEmailGivesTheFirstMatchOrNull)
{
    EXPECT_EQ(list_.LoadByEmail("nobody@example.com"), nullptr);
    auto first = MakeMember("Twice@example.com", "", "first");
    auto second = MakeMember("twice@EXAMPLE.com", "", "second");
    list_.InsertMany({first, second}, {});
    // The same address under another owner must not be found, so the search below yields 2 ids and
    // not 3.
    other_.Insert(*MakeMember("twice@example.com", ""));
    Ids ids = list_.FindIdsByEmail("TWICE@example.com");
    // Fatal on a wrong size, because front() on an empty vector is undefined.
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(list_.LoadByEmail("twice@example.com")->GetId(), ids.front());
    EXPECT_TRUE(list_.ContainsEmail("TWICE@EXAMPLE.COM"));
}

TEST_F(MemberRecordCollectionTest, CustomFieldsExistForEveryList)
{
    list_.AddCustomField("Phone");
    // Lookup ignores case while the spelling first given is kept, so "PHONE" counts as a duplicate
    // of "Phone" and throws.
    EXPECT_TRUE(other_.HasCustomField("phone"));
    EXPECT_EQ(other_.GetCustomFieldNames(), std::vector<std::string>{"Phone"});
    EXPECT_THROW(other_.AddCustomField("PHONE"), std::runtime_error);
    other_.RemoveCustomField("Phone");
    EXPECT_FALSE(list_.HasCustomField("Phone"));
}

TEST_F(MemberRecordCollectionTest, CopiesAreIndependentViewsOfTheSameMembers)
{
    list_.Insert(*MakeMember("a@example.com", ""));
    MemberRecordCollection copy(list_);
    EXPECT_EQ(copy.GetOwnerId(), "list");
    EXPECT_EQ(copy.GetIds(), list_.GetIds());
    // Assignment changes which owner the copy looks at and leaves the collection it was first
    // copied from alone.
    copy = other_;
    EXPECT_EQ(copy.GetOwnerId(), "other");
    EXPECT_EQ(list_.GetOwnerId(), "list");
    EXPECT_TRUE(copy.GetMapper().UsesSameDatabaseAs(list_.GetMapper()));
}

TEST_F(MemberRecordCollectionTest, DeletesThroughTheCollection)
{
    std::vector<MemberRecordPointer> records{MakeMember("a@x.org", ""), MakeMember("b@x.org", ""),
                                             MakeMember("c@x.org", "")};
    list_.InsertMany(records, {});
    other_.Insert(*MakeMember("d@x.org", ""));
    // The ids are usable here because InsertMany writes them back into the records it was given.
    list_.Delete(records[0]->GetId());
    list_.DeleteMany({records[1]->GetId()}, {});
    EXPECT_EQ(list_.GetIds(), Ids{records[2]->GetId()});
    list_.DeleteAll();
    EXPECT_EQ(list_.Count(), 0);
    EXPECT_EQ(other_.Count(), 1);
}

TEST_F(MemberRecordCollectionTest, CountsItsOwnMembersWithTheGreatestIdAmongThem)
{
    EXPECT_EQ(list_.CountWithLastId().count, 0);
    EXPECT_EQ(list_.CountWithLastId().lastId, 0);
    std::vector<MemberRecordPointer> records{MakeMember("a@x.org", ""), MakeMember("b@x.org", "")};
    list_.InsertMany(records, {});
    auto later = MakeMember("c@x.org", "");
    // Stored after both records of the list, so a greatest id taken over the whole table would be
    // this one instead of records[1]'s.
    other_.Insert(*later);
    const MemberDaemon::StoredIdRange stored = list_.CountWithLastId();
    EXPECT_EQ(stored.count, 2);
    EXPECT_EQ(stored.lastId, records[1]->GetId());
    EXPECT_EQ(other_.CountWithLastId().lastId, later->GetId());
}

TEST(MemberRecordCollectionCopy, CopiesBetweenListsOfOneFileOnly)
{
    auto path = membertest::NewMembersPath();
    SqliteMemberMapper mapper(path, nullptr);
    // The extra "." makes the path text differ while naming the same file, so comparing the paths
    // as plain strings would wrongly refuse the copy below.
    SqliteMemberMapper sameFile(path.parent_path() / "." / "members.db3", nullptr);
    MemberRecordCollection source("source", mapper);
    MemberRecordCollection target("target", sameFile);
    source.InsertMany({MakeMember("a@x.org", ""), MakeMember("b@x.org", "")}, {});
    target.Insert(*MakeMember("old@x.org", ""));

    // Another file, here one whose name differs only in letter case.
    auto otherFolder =
        path.parent_path().parent_path() / (path.parent_path().filename().string() + "-other");
    SqliteMemberMapper otherFile(otherFolder / "MEMBERS.db3", nullptr);
    MemberRecordCollection elsewhere("target", otherFile);
    elsewhere.Insert(*MakeMember("kept@x.org", ""));
    ExpectRefusedArguments([&] { elsewhere.CopyMembersFrom(source, {}); });
    EXPECT_EQ(elsewhere.Count(), 1);

    // Copying replaces the target's members: one old plus two copied leaves 2, not 3, and the
    // source keeps its own.
    target.CopyMembersFrom(source, {});
    EXPECT_EQ(target.Count(), 2);
    EXPECT_FALSE(target.ContainsEmail("old@x.org"));
    EXPECT_TRUE(target.ContainsEmail("b@x.org"));
    EXPECT_EQ(source.Count(), 2);
}

} // namespace
