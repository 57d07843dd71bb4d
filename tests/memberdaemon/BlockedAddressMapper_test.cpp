/*
 * Checks the store of blocked addresses: which spellings count as the same address, which signals
 * a change sends and when, and what schema a new or an upgraded file has. The fixture connects a
 * log to the signals before any address is stored, so a test can compare the rows with the events
 * in their order. Adding announces each address given, even one that adds no row, and AddMany puts
 * a begin and an end around its announcements. Removing announces nothing. The migration test
 * works without signals on a file built from an old schema script.
 */
#include "memberdaemon/BlockedAddressMapper.h"

#include "memberdaemon/DataChangeSignals.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"

#include "MemberTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;
using DataLayer::BlockedAddressMapper;

std::filesystem::path NewBlockedPath()
{
    return testsupport::MakeScratchFolder("blocked") / "blocked.db3";
}

std::filesystem::path MakeVersionOneFile()
{
    return membertest::CreateDatabaseFromScript("memberdaemon/blocked-v1.sql", NewBlockedPath());
}

// Returns the first column of each row as text, so a number such as the schema version is compared
// as a string.
Texts QueryTexts(BlockedAddressMapper& mapper, const std::string& sql)
{
    auto connection = mapper.GetDatabase().GetConnection();
    sqlite3x::sqlite3_command command(*connection, sql);
    sqlite3x::sqlite3_reader reader = command.executereader();
    Texts texts;
    while (reader.read())
        texts.push_back(reader.getstring(0));
    return texts;
}

// Records the blocked-address signals in the order they fire.
class SignalLog {
public:
    // The slots capture this, so the log must stay at its address for as long as the signals can
    // fire.
    explicit SignalLog(DataChangeSignals& signals)
    {
        signals.BlockedAddressAdded.connect(
            [this](const std::string& address) { events.push_back("added " + address); });
        signals.BlockedBatchBegin.connect([this] { events.push_back("begin"); });
        signals.BlockedBatchEnd.connect([this] { events.push_back("end"); });
    }
    Texts events;
};

class BlockedAddressMapperTest : public testing::Test {
protected:
    // The signals come first because both the log and the mapper refer to them.
    DataChangeSignals signals_;
    SignalLog log_{signals_};
    BlockedAddressMapper mapper_{NewBlockedPath(), &signals_};
};

TEST_F(BlockedAddressMapperTest, AddressInAnotherCaseAddsNothingButStillSignals)
{
    mapper_.Add("Spam@Example.com");
    mapper_.Add("spam@example.COM");

    EXPECT_EQ(mapper_.GetAll(), Texts{"Spam@Example.com"});
    EXPECT_TRUE(mapper_.Contains("SPAM@EXAMPLE.COM"));
    EXPECT_FALSE(mapper_.Contains("spam@example.org"));
    EXPECT_EQ(log_.events, (Texts{"added Spam@Example.com", "added spam@example.COM"}));
}

TEST_F(BlockedAddressMapperTest, AddManyBracketsItsSignals)
{
    mapper_.Add("old@example.com");
    log_.events.clear();
    // An empty batch sends neither begin nor end.
    mapper_.AddMany({});
    EXPECT_TRUE(log_.events.empty());

    mapper_.AddMany({"a@example.com", "OLD@example.com", "A@EXAMPLE.COM", "b@example.com"});
    EXPECT_EQ(mapper_.GetAll(), (Texts{"old@example.com", "a@example.com", "b@example.com"}));
    EXPECT_EQ(log_.events, (Texts{"begin", "added a@example.com", "added OLD@example.com",
                                  "added A@EXAMPLE.COM", "added b@example.com", "end"}));
}

TEST_F(BlockedAddressMapperTest, BatchEndsWhenAListenerFails)
{
    // Connected after the log, which has therefore noted the bad address by the time this listener
    // throws.
    signals_.BlockedAddressAdded.connect([](const std::string& address) {
        if (address == "bad@example.com")
            throw std::runtime_error("listener failed");
    });
    // The listener's exception reaches the caller after the end signal. The second address is no
    // longer announced but is stored all the same, since the rows are written before the
    // announcements begin.
    EXPECT_THROW(mapper_.AddMany({"bad@example.com", "good@example.com"}), std::runtime_error);
    EXPECT_EQ(log_.events, (Texts{"begin", "added bad@example.com", "end"}));
    EXPECT_EQ(mapper_.GetAll(), (Texts{"bad@example.com", "good@example.com"}));
}

// A listener that asks the store from another thread: Add still holds the store's mutex while it
// announces, AddMany has released it.
TEST_F(BlockedAddressMapperTest, AddSignalsUnderTheMutexAndAddManyAfterReleasingIt)
{
    std::vector<std::future_status> waits;
    std::vector<std::future<bool>> answers;
    signals_.BlockedAddressAdded.connect([&](const std::string& address) {
        // The future goes into the outer vector because the destructor of a std::async future
        // waits for its task. A local one would wait here for Contains, which waits for the mutex
        // that Add holds until this listener returns. The address is copied as the task can
        // outlive the call.
        answers.push_back(
            std::async(std::launch::async, [&, address] { return mapper_.Contains(address); }));
        // The first wait is meant to run out, so it is short. The second should end at once, and
        // its 60 seconds only allow for a slow machine.
        auto limit = waits.empty() ? std::chrono::milliseconds(300) : std::chrono::seconds(60);
        waits.push_back(answers.back().wait_for(limit));
    });

    mapper_.Add("single@example.com");
    mapper_.AddMany({"batch@example.com"});

    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0], std::future_status::timeout);
    EXPECT_EQ(waits[1], std::future_status::ready);
    // The answer that timed out is completed once Add has returned and released the mutex.
    for (auto& answer : answers)
        EXPECT_TRUE(answer.get());
}

TEST_F(BlockedAddressMapperTest, RemovalsIgnoreCaseAndDoNotSignal)
{
    mapper_.AddMany({"a@example.com", "b@example.com", "c@example.com", "d@example.com"});
    log_.events.clear();
    mapper_.Remove("A@Example.com");
    mapper_.RemoveMany({"C@EXAMPLE.COM", "unknown@example.com", "d@example.com"});
    EXPECT_EQ(mapper_.GetAll(), Texts{"b@example.com"});
    EXPECT_TRUE(log_.events.empty());
}

// A blocked address is its mailbox: another spelling of its domain is blocked too, is not
// added again, and removes it.
TEST_F(BlockedAddressMapperTest, EverySpellingOfABlockedMailboxIsBlocked)
{
    // The spellings below give the domain in its xn-- form, with u followed by a combining
    // diaeresis, and in capitals. With a plain u it is another domain and not blocked.
    mapper_.Add("anna@bücher.example");
    for (const char* spelling : {"ANNA@XN--BCHER-KVA.example", "anna@bu\xCC\x88" "cher.example",
                                 "Anna@BÜCHER.example"})
        EXPECT_TRUE(mapper_.Contains(spelling)) << spelling;
    EXPECT_FALSE(mapper_.Contains("anna@bucher.example"));
    mapper_.AddMany({"anna@BÜCHER.example", "anna@xn--bcher-kva.example"});
    EXPECT_EQ(mapper_.GetAll(), Texts{"anna@bücher.example"});
    mapper_.Remove("anna@xn--bcher-kva.example");
    EXPECT_TRUE(mapper_.GetAll().empty());
}

TEST_F(BlockedAddressMapperTest, NewFileGetsTheCurrentSchema)
{
    EXPECT_EQ(QueryTexts(mapper_, "PRAGMA user_version;"), Texts{"3"});
    // The statement is compared word for word, so a change to the table's definition has to be
    // repeated here.
    EXPECT_EQ(QueryTexts(mapper_, "SELECT sql FROM sqlite_master WHERE name = 'blocked';"),
              Texts{"CREATE TABLE blocked (id INTEGER PRIMARY KEY, address TEXT UNIQUE COLLATE "
                    "NOCASE, address_key TEXT)"});
}

TEST(BlockedAddressMigration, VersionOneFileKeepsTheFirstOfAddressesDifferingInCase)
{
    std::filesystem::path path = MakeVersionOneFile();
    // Opening the file is what upgrades it: the version is already 3 at the first query.
    BlockedAddressMapper mapper(path, nullptr);

    EXPECT_EQ(QueryTexts(mapper, "PRAGMA user_version;"), Texts{"3"});
    EXPECT_EQ(mapper.GetAll(), (Texts{"Spam@Example.com", "jörg@beispiel.de",
                                      "other@example.org", "dora@BÜCHER.example"}));
    mapper.Add("SPAM@example.com");
    EXPECT_EQ(mapper.GetAll().size(), 4u);
    // The identities the upgrade gave the stored addresses find them.
    EXPECT_TRUE(mapper.Contains("dora@xn--bcher-kva.example"));
    EXPECT_TRUE(mapper.Contains("Jörg@Beispiel.de"));

    // The second mapper opens a file that is already upgraded, which must not cost or add a row.
    mapper.Close();
    BlockedAddressMapper reopened(path, nullptr);
    EXPECT_EQ(reopened.GetAll().size(), 4u);
}

} // namespace
