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
    mapper.Insert(*MakeMember("a@example.com", "other"), false);
    EXPECT_EQ(mapper.Count("empty"), 0);
    EXPECT_TRUE(mapper.GetIds("empty").empty());
    EXPECT_TRUE(mapper.Search("empty", "a", {}).empty());
}

TEST(MemberQueries, IdsComeInAscendingOrder)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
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
    EXPECT_EQ(mapper.Search("l", "m40@", {}, &lookedAt), Ids{40});
    EXPECT_EQ(lookedAt, (Ids{7, 12, 40}));
    EXPECT_EQ(mapper.Search("l", "@example", {}, &lookedAt), (Ids{7, 12, 40, 900}));
    EXPECT_EQ(lookedAt, (Ids{7, 12, 40, 900}));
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
    EXPECT_FALSE(mapper.ContainsEmail("l", "ann@example.co"));
    EXPECT_FALSE(mapper.ContainsEmail("n", "ann@example.com"));
}

// A report from a mail system names the ASCII form the message went to; a person may write either.
TEST(MemberQueries, FindsADomainInAnotherScriptUnderEitherSpelling)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    const std::string bookshop = "anna@b\xC3\xBC"
                                 "cher.example";
    auto written = MakeMember(bookshop, "l");
    auto ascii = MakeMember("ben@xn--caf-dma.example", "l");
    auto plain = MakeMember("cleo@example.com", "l");
    for (const MemberRecordPointer& member : {written, ascii, plain})
        mapper.Insert(*member, false);
    EXPECT_EQ(mapper.FindIdsByEmail("l", "anna@xn--bcher-kva.example"), Ids{written->GetId()});
    EXPECT_EQ(mapper.FindIdsByEmail("l", "BEN@caf\xC3\xA9.example"), Ids{ascii->GetId()});
    EXPECT_FALSE(mapper.ContainsEmail("l", "anna@xn--bcher-kva.example.org"));
    const std::vector<std::vector<std::int32_t>> found = mapper.FindIdsByEmails(
        "l", {"Anna@XN--BCHER-KVA.example", "cleo@example.com", "ben@caf\xC3\xA9.example",
              "ben@xn--caf-dma.example", "nobody@xn--caf-dma.example"});
    EXPECT_EQ(found,
              (std::vector<Ids>{
                  {written->GetId()}, {plain->GetId()}, {ascii->GetId()}, {ascii->GetId()}, {}}));
}

TEST(MemberQueries, SearchLooksInTextsDatesAndCustomFieldsOnly)
{
    SqliteMemberMapper mapper(NewMembersPath(), nullptr);
    mapper.AddCustomField("Town");
    auto ann = MakeMember("ann@example.com", "list-QQ", "Ann");
    ann->SetCustomField("Town", "Wolfsburg");
    ann->SetSubscribedAt(pt::time_from_string("2011-11-11 11:11:11"));
    ann->SetCurrentFollowUpStatus(7345);
    auto bob = MakeMember("bob@example.org", "list-QQ", "Bob");
    bob->SetSubscribedAt(pt::time_from_string("2012-02-02 02:02:02"));
    bob->SetNotes("Wolf at the door");
    mapper.InsertMany({ann, bob}, {});
    struct Case {
        const char* text;
        Ids expected;
    };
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

class CopyMembers : public testing::Test {
protected:
    void SetUp() override
    {
        mapper_.AddCustomField("Phone");
        for (int index = 0; index < 3; ++index) {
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
        Ids targetIds = mapper_.GetIds("target");
        ASSERT_EQ(targetIds.size(), source_.size());
        for (std::size_t index = 0; index < targetIds.size(); ++index) {
            std::unique_ptr<MemberRecord> copy = mapper_.Load(targetIds[index]);
            const MemberRecord& original = *source_[index];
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
    std::thread::id caller = std::this_thread::get_id();
    mapper_.CopyMembers("source", "target", [&] { EXPECT_EQ(std::this_thread::get_id(), caller); });
    ExpectTargetIsACopyOfTheSource();
}

TEST_F(CopyMembers, OntoTheSameListChangesNothing)
{
    Ids before = mapper_.GetIds("source");
    mapper_.CopyMembers("source", "source", {});
    EXPECT_EQ(mapper_.GetIds("source"), before);
}

TEST_F(CopyMembers, AFailureReachesTheCallerAndLeavesTheTargetAsItWas)
{
    mapper_.GetDatabase().Execute("CREATE TRIGGER refuse BEFORE INSERT ON members WHEN "
                                  "new.email = 's2@example.com' BEGIN SELECT RAISE(ABORT, "
                                  "'copy refused'); END;");
    Ids before = mapper_.GetIds("target");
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
        threads.emplace_back([copy = mapper, thread]() mutable {
            std::string owner = "list-" + std::to_string(thread);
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
