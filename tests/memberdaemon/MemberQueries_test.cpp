/*
 * Checks how members are found, searched, enumerated and copied in the SQLite store, and that
 * writers on several threads do not lose rows. Members belong to an owner, and nearly all queries
 * here are limited to one, so several tests store a member under another owner that must not turn
 * up. Inserting gives a record its id, which the tests then use as the expected result. The
 * CopyMembers fixture prepares a source and a target list; its tests run one copy each and compare
 * the target with the source, or with its state before.
 */
#include "memberdaemon/SqliteMemberMapper.h"

#include "MemberTestSupport.h"

#include "utility/process/WaitableThread.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace pt = boost::posix_time;
using Ids = std::vector<std::int32_t>;
using MemberDaemon::MemberReader;
using MemberDaemon::MemberRecord;
using MemberDaemon::MemberRecordPointer;
using MemberDaemon::SqliteMemberMapper;
using membertest::MakeMember;
using membertest::NewMembersPath;

TEST(MemberQueries, AnOwnerWithoutMembersHasNone)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    // Without a member under another owner the table would be empty, and the checks would pass
    // even if the owner were ignored.
    mapper.Insert(*MakeMember("a@example.com", "other"), false);
    EXPECT_EQ(mapper.Count("empty"), 0);
    EXPECT_TRUE(mapper.GetIds("empty").empty());
    EXPECT_TRUE(mapper.Search("empty", "a", {}).empty());
}

TEST(MemberQueries, IdsComeInAscendingOrder)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    // The ids are inserted out of order, so ascending results cannot simply come from the order of
    // insertion.
    for (std::int32_t id : {40, 7, 900, 12}) {
        auto record = MakeMember("m" + std::to_string(id) + "@example.com", "l");
        record->SetId(id);
        ASSERT_TRUE(mapper.InsertWithId(*record));
    }
    mapper.Insert(*MakeMember("x@example.com", "m"), false);
    EXPECT_EQ(mapper.GetIds("l"), (Ids{7, 12, 40, 900}));
    EXPECT_EQ(mapper.Count("l"), 4);
    // The addresses' order is another: a search still looks at the members by id.
    Ids lookedAt;
    // The ids looked at end with the last match: 40 is the third id, so 900 is not reported. When
    // all four match, all four are listed.
    EXPECT_EQ(mapper.Search("l", "m40@", {}, &lookedAt), Ids{40});
    EXPECT_EQ(lookedAt, (Ids{7, 12, 40}));
    EXPECT_EQ(mapper.Search("l", "@example", {}, &lookedAt), (Ids{7, 12, 40, 900}));
    EXPECT_EQ(lookedAt, (Ids{7, 12, 40, 900}));
    // The list still holds four ids from the search before, so it has to be emptied when nothing
    // matches.
    EXPECT_TRUE(mapper.Search("l", "nobody", {}, &lookedAt).empty());
    EXPECT_TRUE(lookedAt.empty());
}

TEST(MemberQueries, FindsAddressesWithoutRegardToCase)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    auto stored = MakeMember("ANN@EXAMPLE.COM", "l");
    mapper.Insert(*stored, false);
    mapper.Insert(*MakeMember("ann@example.com", "m"), false);
    EXPECT_EQ(mapper.FindIdsByEmail("l", "ann@example.com"), Ids{stored->GetId()});
    EXPECT_TRUE(mapper.ContainsEmail("l", "Ann@Example.com"));
    // The address without its last letter must not match, so the comparison covers the whole
    // address and not a beginning.
    EXPECT_FALSE(mapper.ContainsEmail("l", "ann@example.co"));
    EXPECT_FALSE(mapper.ContainsEmail("n", "ann@example.com"));
}

// Every spelling of a mailbox reaches its member, whatever spelling was stored: the domain in
// NFC, in capitals, in NFD or as its "xn--" form (a mail system's report names the form the
// message went to). A look-alike domain that cannot be sent is its own mailbox, found as written.
TEST(MemberQueries, EverySpellingOfAMailboxReachesItsMember)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    // Literals are split after an escape where the next letter is a hex digit, such as the c of
    // cher or the e of elvin; unsplit, the escape would take that letter in.
    const char* const stored[] = {
        "anna@bücher.example",          // 0
        "dora@BÜCHER.example",          // 1
        "eve@bu\xCC\x88" "cher.example", // 2, NFD
        "ben@xn--caf-dma.example",      // 3
        "cleo@example.com",             // 4
        "jörg@example.org",             // 5, kept from before such addresses were refused
        "kim@\xE2\x84\xAA" "elvin.example", // 6, KELVIN SIGN
        "kim@kelvin.example",           // 7
    };
    std::vector<std::int32_t> ids;
    for (const char* email : stored) {
        auto member = MakeMember(email, "l");
        mapper.Insert(*member, false);
        ids.push_back(member->GetId());
    }
    // The first address again under another owner; it must not join the results for list l.
    mapper.Insert(*MakeMember("anna@bücher.example", "other list"), false);
    const struct {
        std::string spelling;
        int reaches; // index into `stored`; -1: nobody
    } cases[] = {
        {"anna@bücher.example", 0},
        {"anna@xn--bcher-kva.example", 0},
        {"Anna@BÜCHER.EXAMPLE", 0},
        {"anna@bu\xCC\x88" "cher.example", 0},
        {"ANNA@XN--BCHER-KVA.example", 0},
        {"dora@bücher.example", 1},
        {"dora@xn--bcher-kva.example", 1},
        {"eve@bücher.example", 2},
        {"eve@xn--bcher-kva.example", 2},
        {"BEN@café.example", 3},
        {"ben@CAFE\xCC\x81.example", 3},
        {"Cleo@Example.com", 4},
        {"Jörg@example.ORG", 5},
        {"kim@\xE2\x84\xAA" "elvin.example", 6},
        {"kim@Kelvin.example", 7},
        {"anna@xn--bcher-kva.example.org", -1},
        {"nobody@xn--caf-dma.example", -1},
        {"anna@bucher.example", -1},
    };
    std::vector<std::string> spellings;
    std::vector<Ids> expected;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.spelling);
        // The address before the @ differs between anna, dora and eve, so each reaches a single
        // row although their domains are the same.
        const Ids reached = testCase.reaches < 0 ? Ids{} : Ids{ids[testCase.reaches]};
        EXPECT_EQ(mapper.FindIdsByEmail("l", testCase.spelling), reached);
        spellings.push_back(testCase.spelling);
        expected.push_back(reached);
    }
    // The lookup of many addresses must agree with the single ones: one result for each spelling,
    // in the order asked, and an empty one for an unknown mailbox.
    EXPECT_EQ(mapper.FindIdsByEmails("l", spellings), expected);
}

TEST(MemberQueries, SearchLooksInTextsDatesAndCustomFieldsOnly)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    mapper.AddCustomField("Town");
    // Ann carries bait for the cases below: QQ is only in the owner's name, 7345 only in the
    // follow-up status and Town only in the name of the custom field. A search for these must find
    // nobody.
    auto ann = MakeMember("ann@example.com", "list-QQ", "Ann");
    ann->SetCustomField("Town", "Wolfsburg");
    ann->SetSubscribedAt(pt::time_from_string("2011-11-11 11:11:11"));
    ann->SetCurrentFollowUpStatus(7345);
    auto bob = MakeMember("bob@example.org", "list-QQ", "Bob");
    bob->SetSubscribedAt(pt::time_from_string("2012-02-02 02:02:02"));
    bob->SetNotes("Wolf at the door");
    // The records are shared pointers, so the ids set by the insert can be read from ann and bob
    // afterwards.
    mapper.InsertMany({ann, bob}, {});
    struct Case {
        const char* text;
        Ids expected;
    };
    // An empty text finds nobody instead of everybody. WOLF finds Ann by her town and Bob by his
    // notes, whatever the case, and sburg shows that a match may begin inside a word.
    const Case cases[] = {
        {"", {}},
        {"sburg", {ann->GetId()}},
        {"WOLF", {ann->GetId(), bob->GetId()}},
        {"2011-11", {ann->GetId()}},
        {"example.org", {bob->GetId()}},
        {"QQ", {}},
        {"7345", {}},
        {"Town", {}},
    };
    for (const Case& test : cases) {
        int lookedAt = 0;
        EXPECT_EQ(mapper.Search("list-QQ", test.text, [&](int count) { lookedAt += count; }),
                  test.expected)
            << test.text;
        // Progress reports increments, which add up to the two members of the list even where
        // nobody matches. An empty text looks at no one, so its sum is 0.
        EXPECT_EQ(lookedAt, *test.text ? 2 : 0) << test.text;
    }
    // A progress that throws ends the search, and the next one runs as ever.
    EXPECT_THROW(mapper.Search("list-QQ", "wolf", [](int) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_EQ(mapper.Search("list-QQ", "wolf", {}), (Ids{ann->GetId(), bob->GetId()}));
}

TEST(MemberQueries, EnumerationSeesEachMembersFollowUpState)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    std::vector<MemberRecordPointer> records;
    for (int index = 0; index < 6; ++index) {
        auto record = MakeMember("m" + std::to_string(index) + "@example.com", "l");
        // Members 0 and 3 are stopped, and 0, 2 and 4 stand at welcome. Member 0 has both, so the
        // second filter must leave it out and give 2 and 4.
        record->SetFollowUpStopped(index % 3 == 0);
        record->SetCurrentFollowUpId(index % 2 == 0 ? "welcome" : "");
        records.push_back(record);
    }
    mapper.InsertMany(records, {});
    mapper.Insert(*MakeMember("other@example.com", "m"), false);
    Ids stopped =
        mapper.EnumIdsFiltered("l", [](MemberReader& row) { return row.IsFollowUpStopped(); });
    EXPECT_EQ(stopped, (Ids{records[0]->GetId(), records[3]->GetId()}));
    Ids waiting = mapper.EnumIdsFiltered("l", [](MemberReader& row) {
        return !row.IsFollowUpStopped() && row.GetCurrentFollowUpId() == "welcome";
    });
    EXPECT_EQ(waiting, (Ids{records[2]->GetId(), records[4]->GetId()}));
}

// The target starts with five members and the source has three, so a correct copy has to remove
// rows as well as add them.
class CopyMembers : public testing::Test {
protected:
    void SetUp() override
    {
        mapper_.AddCustomField("Phone");
        for (int index = 0; index < 3; ++index) {
            // Phone, status and date differ from member to member, so values copied to the wrong
            // row would show.
            auto record = MakeMember("s" + std::to_string(index) + "@example.com", "source");
            record->SetCustomField("Phone", "p" + std::to_string(index));
            record->SetCurrentFollowUpStatus(index + 1);
            record->SetSubscribedAt(
                pt::time_from_string("2010-01-0" + std::to_string(index + 1) + " 10:00:00"));
            source_.push_back(record);
        }
        mapper_.InsertMany(source_, {});
        for (int index = 0; index < 5; ++index)
            mapper_.Insert(*MakeMember("t" + std::to_string(index) + "@example.com", "target"),
                           false);
    }

    void ExpectTargetIsACopyOfTheSource()
    {
        // Copies are paired with originals by position, which relies on GetIds ascending and on
        // the copies being made in the order of the source.
        Ids targetIds = mapper_.GetIds("target");
        // Stops this function when the counts differ, before the loop could read past the end of
        // source_.
        ASSERT_EQ(targetIds.size(), source_.size());
        for (std::size_t index = 0; index < targetIds.size(); ++index) {
            std::unique_ptr<MemberRecord> copy = mapper_.Load(targetIds[index]);
            const MemberRecord& original = *source_[index];
            // Copies get ids of their own above those of the source; the source rows are neither
            // moved nor renamed.
            EXPECT_GT(copy->GetId(), source_.back()->GetId());
            EXPECT_EQ(copy->GetOwnerId(), "target");
            EXPECT_EQ(copy->GetEmail(), original.GetEmail());
            EXPECT_EQ(copy->GetCustomField("Phone"), original.GetCustomField("Phone"));
            EXPECT_EQ(copy->GetSubscribedAt(), original.GetSubscribedAt());
            EXPECT_EQ(copy->GetCurrentFollowUpStatus(), original.GetCurrentFollowUpStatus());
        }
        EXPECT_EQ(mapper_.Count("source"), 3);
    }

    SqliteMemberMapper mapper_{NewMembersPath(), nullptr};
    std::vector<MemberRecordPointer> source_;
};

TEST_F(CopyMembers, ReplacesTheTargetsMembersByCopies)
{
    // The callback has to run on the thread that called CopyMembers, wherever the copying itself
    // is done. The check does not require that it is called at all.
    std::thread::id caller = std::this_thread::get_id();
    mapper_.CopyMembers("source", "target", [&] { EXPECT_EQ(std::this_thread::get_id(), caller); });
    ExpectTargetIsACopyOfTheSource();
}

TEST_F(CopyMembers, OntoTheSameListChangesNothing)
{
    // Replacing a list by itself must not begin by deleting its members, or there would be nothing
    // left to copy.
    Ids before = mapper_.GetIds("source");
    mapper_.CopyMembers("source", "source", {});
    EXPECT_EQ(mapper_.GetIds("source"), before);
}

TEST_F(CopyMembers, AFailureReachesTheCallerAndLeavesTheTargetAsItWas)
{
    // Created after the set-up, so s2 could still be stored in the source. The copy then fails at
    // the last of the three members, when other changes to the target may already have been made
    // and must be undone.
    mapper_.GetDatabase().Execute("CREATE TRIGGER refuse BEFORE INSERT ON members WHEN "
                                  "new.email = 's2@example.com' BEGIN SELECT RAISE(ABORT, "
                                  "'copy refused'); END;");
    Ids before = mapper_.GetIds("target");
    // Caught by hand because the message matters too: the trigger's own text must still be in the
    // exception the caller gets.
    try {
        mapper_.CopyMembers("source", "target", {});
        ADD_FAILURE() << "the copy did not fail";
    } catch (const WaitableThread::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("copy refused"), std::string::npos);
    }
    EXPECT_EQ(mapper_.GetIds("target"), before);
}

TEST_F(CopyMembers, InsideTheCallersTransactionItJoinsItInsteadOfWaitingForIt)
{
    // The caller already holds the transaction open on this thread, so a copy that waited for it
    // to end would never return.
    SqliteDatabase::ScopedTransaction transaction(mapper_.GetDatabase());
    mapper_.CopyMembers("source", "target", {});
    transaction.Commit();
    ExpectTargetIsACopyOfTheSource();
}

TEST(MemberStoreThreads, WritersOnManyThreadsLoseNoMember)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 60;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        // Each thread works on its own copy of the mapper. The copies reach the same store, since
        // the original counts their rows at the end.
        threads.emplace_back([copy = mapper, thread]() mutable {
            std::string owner = "list-" + std::to_string(thread);
            // Each round stores a batch of three and one single member, so the two ways of writing
            // alternate while other threads do the same.
            for (int index = 0; index < kPerThread; index += 3) {
                std::vector<MemberRecordPointer> batch;
                for (int offset = 0; offset < 3; ++offset)
                    batch.push_back(MakeMember(std::to_string(index + offset) + "@x.org", owner));
                copy.InsertOrUpdateByEmail(batch, true, {});
                copy.Insert(*MakeMember("single" + std::to_string(index) + "@x.org", owner), false);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int thread = 0; thread < kThreads; ++thread)
        EXPECT_EQ(mapper.Count("list-" + std::to_string(thread)), kPerThread + kPerThread / 3);
}

} // namespace
