// Tracking ids in subjects over a real SMI.DAT: the subject and store after an assignment, the
// tokens found in subjects, the matches and lookups as one table, ids drawn again while stored
// (also by threads at once), the purge, and the operations over the engine registry's store.
#include "engine/EngineRegistry.h"
#include "engine/TrackingIdAssignment.h"
#include "engine/TrackingIdMatching.h"

#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using DataLayer::CTrackingIds;

// Checks how bracketed ids in a subject, such as "[7]", tie a message to a record in SMI.DAT.
// Creating an id stores a record with the recipient and sender addresses; matching later parses
// the tokens from a subject, finds the record by id and compares an address with one of the two.
// The fixture gives each test a store of its own and can dictate the numbers drawn. The settings
// are shared by the whole process, so tests that change them put them back. The last test goes
// through the registry's store instead.
CMessage MakeMessage(const std::string& from, const std::string& to, const std::string& subject)
{
    CMessage message;
    message.SetFrom(from);
    message.SetTo(to);
    message.SetSubject(subject);
    return message;
}

// Hands out the given numbers in turn.
TrackingNumberSource Numbers(std::vector<std::uint32_t> numbers)
{
    // The position sits behind a shared pointer, so copies of the returned function continue one
    // sequence instead of starting over. Drawing more numbers than were given throws
    // std::out_of_range, which exposes an unexpected extra draw.
    auto next = std::make_shared<std::size_t>(0);
    return [numbers, next] { return numbers.at((*next)++); };
}

class TrackingIds : public testing::Test {
protected:
    // The matching cases end with this setting at 1, which would make later tests ignore
    // addresses.
    void TearDown() override { SetSettingInt(0, Settings::Service::IgnoreTrackingEmail); }

    // Offers a single number, so a clash with a stored id throws at the second draw instead of
    // quietly yielding another id.
    std::string Create(std::uint32_t number, const std::string& from, const std::string& to)
    {
        CMessage message = MakeMessage(from, to, "Hi");
        return CreateTrackingId(ids_, message, Numbers({number}));
    }

    CTrackingIds ids_{testsupport::MakeScratchFolder("smi") / "SMI.DAT", false, nullptr};
};

TEST_F(TrackingIds, AnAssignedIdEndsTheSubjectAndIsStoredWithBothAddresses)
{
    // The comma inside the quoted name must not split the address. Of the two recipients the
    // record takes the first, without its display name and with its letter case kept.
    CMessage message = MakeMessage("List <list@example.org>",
                                   "\"Doe, Ann\" <Ann@Example.com>, b@x.org", "Hello [42]");
    std::string id = AddTrackingId(ids_, message);

    EXPECT_EQ(message.GetSubject(), "Hello [42] [" + id + "]") << "earlier ids stay";
    std::vector<std::string> tokens;
    ASSERT_TRUE(ParseTrackingIdTokens(message.GetSubject(), tokens));
    EXPECT_EQ(tokens, (std::vector<std::string>{"42", id}));

    ASSERT_EQ(ids_.GetCount(), 1);
    DataLayer::CTrackingId record = ids_.GetAt(0);
    EXPECT_EQ(record.GetField1(), id);
    EXPECT_EQ(record.GetField2(), "Ann@Example.com");
    EXPECT_EQ(record.GetField4(), "list@example.org");
    EXPECT_LE(std::time(nullptr) - record.GetCreated(), 5);

    // A reply is matched by the recipient's address and a tracked message by the sender's; both
    // comparisons ignore letter case.
    EXPECT_TRUE(IsReplyToTrackedMessage(ids_, "ann@example.com", "Re: " + message.GetSubject()));
    EXPECT_TRUE(IsTrackedMessage(ids_, "LIST@example.org", "Fwd: " + message.GetSubject()));
    EXPECT_EQ(LookupTrackingIdValue(ids_, message.GetSubject()), "Ann@Example.com");
}

TEST(TrackingIdTokens, BracketedDigitsAreTokens)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // Spaces and tabs inside brackets are dropped, even between digits, so "[ 1 2 ]" gives "12".
    // Another character spoils the bracket, and a new "[" starts over, so "[a [12]" still gives
    // "12". Empty brackets count as an empty token, while an unclosed bracket gives none.
    const Case cases[] = {
        {"Re: Hello [ 123 ]", {"123"}},
        {"[ 1 2 ]", {"12"}},
        {"[1\t2]", {"12"}},
        {"[12a]", {}},
        {"[]", {""}},
        {"[a [12]", {"12"}},
        {"[x] [7]", {"7"}},
        {"[7] [8]", {"7", "8"}},
        {"[[5]]", {"5"}},
        {"no brackets", {}},
        {"[12", {}},
        {"]3[", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // The vector starts filled to show that the parser appends and leaves earlier entries
        // alone.
        std::vector<std::string> tokens{"kept"};
        bool found = ParseTrackingIdTokens(c.text, tokens);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(tokens, expected) << c.text;
        EXPECT_EQ(found, !c.tokens.empty()) << c.text;
    }
}

TEST_F(TrackingIds, MatchesAndLookups)
{
    ASSERT_EQ(Create(7, "List <list@example.org>", "Ann <Ann@Example.com>"), "7");
    ASSERT_EQ(Create(8, "other@example.org", "bob@example.com"), "8");
    ASSERT_EQ(Create(9, "list@example.org", "gone@example.com"), "9");
    // Index 2 is the record of id 9, so its subjects must find nothing below, even with the
    // address ignored.
    ids_.GetAt(2).Delete();
    // A record whose fields were never written, as a kill right after the append leaves it.
    ids_.Append(true);

    struct Case {
        const char* subject;
        const char* address;
        int ignoreAddress;
        bool reply;
        bool tracked;
        const char* recipient;
    };
    // Ids compare as text, so "[07]" misses "7". With "[7] [8]", bob matches through the second
    // token, yet the lookup returns Ann, the recipient of the first stored id. In "[6] [8]" the
    // unknown 6 is passed over. The "[]" rows with an empty address must not match the record
    // whose fields were never written.
    const Case cases[] = {
        {"Re: Hi [7]", "ann@example.COM", 0, true, false, "Ann@Example.com"},
        {"Re: Hi [7]", "bob@example.com", 0, false, false, "Ann@Example.com"},
        {"Re: Hi [7]", "list@example.org", 0, false, true, "Ann@Example.com"},
        {"Re: Hi [7]", "bob@example.com", 1, true, true, "Ann@Example.com"},
        {"Re: Hi [07]", "ann@example.com", 0, false, false, ""},
        {"Re: Hi [ 7 ]", "ann@example.com", 0, true, false, "Ann@Example.com"},
        {"[x] [8]", "bob@example.com", 0, true, false, "bob@example.com"},
        {"[7] [8]", "bob@example.com", 0, true, false, "Ann@Example.com"},
        {"[6] [8]", "other@example.org", 0, false, true, "bob@example.com"},
        {"Re: Hi [9]", "gone@example.com", 0, false, false, ""},
        {"Re: Hi [9]", "gone@example.com", 1, false, false, ""},
        {"Re: Hi []", "", 0, false, false, ""},
        {"Re: Hi []", "", 1, false, false, ""},
        {"Re: Hi", "ann@example.com", 1, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.subject << " / " << c.address << " / " << c.ignoreAddress);
        SetSettingInt(c.ignoreAddress, Settings::Service::IgnoreTrackingEmail);
        EXPECT_EQ(IsReplyToTrackedMessage(ids_, c.address, c.subject), c.reply);
        EXPECT_EQ(IsTrackedMessage(ids_, c.address, c.subject), c.tracked);
        EXPECT_EQ(LookupTrackingIdValue(ids_, c.subject), c.recipient);
    }
}

TEST_F(TrackingIds, AnIdAlreadyStoredIsDrawnAgain)
{
    ASSERT_EQ(Create(5, "a@example.org", "b@example.com"), "5");
    CMessage message = MakeMessage("a@example.org", "c@example.com", "Hi");
    // 5 is taken, so two draws are rejected and the third gives 6.
    EXPECT_EQ(CreateTrackingId(ids_, message, Numbers({5, 5, 6})), "6");
    ASSERT_EQ(ids_.GetCount(), 2);
    EXPECT_EQ(ids_.GetRecipientById("5"), "b@example.com");
    EXPECT_EQ(ids_.GetRecipientById("6"), "c@example.com");

    ids_.GetAt(0).Delete();
    EXPECT_EQ(CreateTrackingId(ids_, message, Numbers({5})), "5") << "a deleted id is free";
}

TEST_F(TrackingIds, ThreadsAssigningAtOnceGetDistinctIds)
{
    // Every number is drawn twice, so two threads meet on the same number again and again.
    std::atomic<std::uint32_t> counter{0};
    // Yields 0, 0, 1, 1, 2, 2 and so on. The counter is captured by reference, so the threads draw
    // from one sequence.
    TrackingNumberSource draw = [&counter] { return counter++ / 2; };
    std::vector<std::vector<std::string>> made(4);
    std::vector<std::thread> threads;
    for (auto& ids : made) {
        // Each thread works on its own copy of the store object, yet the copies write to one
        // store: the original counts their records at the end. Each thread also fills its own
        // vector, so the results need no lock.
        threads.emplace_back([&, copy = ids_]() mutable {
            for (int i = 0; i < 25; ++i) {
                CMessage message = MakeMessage("a@example.org", "b@example.com", "Hi");
                // Checking that a number is free and storing it must act as one step; otherwise
                // two threads holding the same number could both keep it.
                ids.push_back(CreateTrackingId(copy, message, draw));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<std::string> distinct;
    for (const auto& ids : made)
        distinct.insert(ids.begin(), ids.end());
    // The set merges duplicates, so 4 threads with 25 ids each give 100 only if no id was handed
    // out twice.
    EXPECT_EQ(distinct.size(), 100u);
    EXPECT_EQ(ids_.GetCount(), 100);
}

TEST_F(TrackingIds, PurgeRemovesExpiredRecordsFromTheFile)
{
    // Taken once and passed to the purge, so the second record is exactly 14 days, or 1209600
    // seconds, old however long the test runs.
    const std::int64_t now = std::time(nullptr);
    const std::int64_t day = 24 * 60 * 60;
    Create(1, "a@example.org", "old@example.com");
    Create(2, "a@example.org", "edge@example.com");
    Create(3, "a@example.org", "new@example.com");
    ids_.GetAt(0).SetCreated(now - 15 * day);
    ids_.GetAt(1).SetCreated(now - 14 * day);

    PurgeExpiredTrackingIds(ids_, now);
    ASSERT_EQ(ids_.GetCount(), 2) << "14 days to the second is not expired yet";
    EXPECT_FALSE(ids_.Contains("1"));
    EXPECT_TRUE(ids_.Contains("2"));

    // With a limit of 60 seconds the 14-day-old record expires as well, while the one just created
    // stays.
    SetSettingInt(60, Settings::Service::TrackIdTimeout);
    PurgeExpiredTrackingIds(ids_, now);
    // Restored before the assertion, since a failing ASSERT leaves the test at once and TearDown
    // does not reset this setting.
    SetSettingInt(1209600, Settings::Service::TrackIdTimeout);
    ASSERT_EQ(ids_.GetCount(), 1);
    EXPECT_TRUE(ids_.Contains("3"));
}

TEST(RegistryTrackingIds, OperationsUseTheRegistrysStore)
{
    // The overloads without a store argument work on the registry's store. It is not made anew for
    // this test, so the checks go by id and not by record count.
    CMessage message = MakeMessage("list@example.org", "zoe@example.com", "Welcome");
    std::string id = AddTrackingId(message);

    EXPECT_TRUE(EngineRegistry::Instance().GetTrackingIds().Contains(id));
    EXPECT_TRUE(IsReplyToTrackedMessage("Zoe@example.com", "Re: " + message.GetSubject()));
    EXPECT_TRUE(IsTrackedMessage("list@example.org", message.GetSubject()));
    EXPECT_EQ(LookupTrackingIdValue(message.GetSubject()), "zoe@example.com");

    CMessage another = MakeMessage("list@example.org", "max@example.com", "Next");
    std::string second = CreateTrackingId(another);
    EXPECT_NE(second, id);
    EXPECT_EQ(another.GetSubject(), "Next") << "creating alone leaves the subject";
    PurgeExpiredTrackingIds();
    EXPECT_TRUE(EngineRegistry::Instance().GetTrackingIds().Contains(second));
}

} // namespace
