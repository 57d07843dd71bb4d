// The inbox of incoming.db3: the stored form of messages, saving and loading, the walk that saves
// only what changed, finding by UID and deleting by flags.
#include "receivedaemon/Exception.h"
#include "receivedaemon/InboxMessageMapper.h"
#include "receivedaemon/Message.h"

#include "ReceiveTestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace receivetest;
using ReceiveDaemon::Message;
namespace pt = boost::posix_time;
using Texts = std::vector<std::string>;

// Works on the mapper directly, below the account, so messages are stored as given, without the
// UID, time or header changes that the account makes. Raw SQL then shows what the rows really
// hold.
class InboxStore : public StoreTest {
protected:
    // This initialiser uses store_, so the base fixture must have opened the store by the end of
    // its constructor. Opening it in SetUp would be too late.
    ReceiveDaemon::Implementation::InboxMessageMapper& inbox_ = store_->GetInboxMessageMapper();

    // The returned copy carries the id of the new row. The fixed time falls on a leap day, two
    // seconds before midnight.
    Message Stored(const std::string& uid, std::int32_t flags = 0,
                   const std::string& mime = "Subject: s\r\n\r\nbody\r\n")
    {
        Message message = NewMessage(uid, flags, mime);
        message.SetReceivedAt(pt::time_from_string("2020-02-29 23:59:58"));
        inbox_.InsertMessage(account_->GetId(), message);
        return message;
    }

    // Counts the rows written by UPDATE from now on.
    void CountUpdates()
    {
        Execute(*store_, "CREATE TABLE updates (n INTEGER);");
        Execute(*store_, "INSERT INTO updates VALUES (0);");
        // The trigger fires once for each updated row and writes to another table, so it does not
        // count itself. Inserts are not counted.
        Execute(*store_, "CREATE TRIGGER count_updates AFTER UPDATE ON inbox_messages "
                         "BEGIN UPDATE updates SET n = n + 1; END;");
    }
    std::string Updates() { return QueryTexts(*store_, "SELECT n FROM updates;")[0]; }

    // The column of the account's rows, in the order they were stored.
    Texts Column(const std::string& column, std::int64_t accountId)
    {
        // The column text is pasted into the statement, so it has to be a column name or an SQL
        // expression.
        return QueryTexts(*store_, "SELECT " + column + " FROM inbox_messages WHERE account_id = " +
                                       std::to_string(accountId) + " ORDER BY id;");
    }
};

TEST_F(InboxStore, EightBitTextWithCrLfRoundTripsByteForByte)
{
    // The text mixes single-byte characters with UTF-8 and is not valid UTF-8 as a whole. It also
    // has bare LF and bare CR, so any conversion of the character set or the line ends would show.
    std::string mime = "From: M\xfcller <m@example.de>\r\nSubject: =?utf-8?Q?Gr=C3=BC=C3=9Fe?=\r\n"
                       "Content-Type: text/plain; charset=iso-8859-1\r\n\r\nK\xf6ln \x80\r\n"
                       "UTF-8 too: K\xc3\xb6ln\r\nbare LF\nbare CR\rzero ";
    // The zero byte is appended as a string of length one, because a literal would be cut off at
    // it.
    mime += std::string(1, '\0') + " end\r\n";
    Message message = Stored("u1", 0, mime);

    Message loaded;
    ASSERT_TRUE(inbox_.LoadMessage(message.GetId(), loaded));
    EXPECT_EQ(loaded.GetMime(), mime);
    EXPECT_EQ(loaded.GetUid(), "u1");
    EXPECT_EQ(loaded.GetReceivedAt(), pt::time_from_string("2020-02-29 23:59:58"));
    EXPECT_EQ(loaded.GetId(), message.GetId());
    // A freshly loaded message must not count as changed, or a walk would write every row back.
    EXPECT_FALSE(loaded.IsModified());

    EXPECT_EQ(QueryTexts(*store_, "SELECT received_at FROM inbox_messages;"),
              Texts{"2020-Feb-29 23:59:58"});
}

TEST_F(InboxStore, LargeMessageIsOneWordWrappedEvery72Characters)
{
    std::string mime = "Subject: big\r\n\r\n";
    for (int line = 0; mime.size() < 3'000'000; ++line)
        mime += "line " + std::to_string(line) + " \xe9\xe8 of a long message\r\n";
    Message message = Stored("big", 0, mime);

    std::string column = QueryTexts(*store_, "SELECT mime FROM inbox_messages;")[0];
    ASSERT_EQ(column.rfind("=?utf-8?B?", 0), 0u);
    ASSERT_EQ(column.substr(column.size() - 2), "?=");
    // The prefix has 10 characters and the suffix 2, so 12 are taken off to leave the wrapped
    // base64.
    std::string base64 = column.substr(10, column.size() - 12);
    // Each step is 73: 72 characters and the line feed. Only the last line has no line feed, and
    // it may be shorter.
    for (std::size_t start = 0; start < base64.size(); start += 73) {
        std::size_t end = base64.find('\n', start);
        std::size_t length = (end == std::string::npos ? base64.size() : end) - start;
        if (end != std::string::npos)
            ASSERT_EQ(length, 72u) << "at " << start;
        else
            ASSERT_LE(length, 72u);
    }

    Message loaded;
    ASSERT_TRUE(inbox_.LoadMessage(message.GetId(), loaded));
    // Compared with == so that a failure does not print two texts of three million bytes.
    EXPECT_TRUE(loaded.GetMime() == mime);
}

TEST_F(InboxStore, SavingNewAndVanishedMessages)
{
    Message fresh;
    fresh.SetMime("x");
    // A message whose id is still -1 is inserted by saving. One with an id is updated, as the end
    // of this test shows.
    inbox_.SaveMessage(account_->GetId(), fresh);
    EXPECT_NE(fresh.GetId(), -1);
    EXPECT_FALSE(fresh.IsModified());

    // Inserting a message saved before adds a second row.
    std::int64_t firstId = fresh.GetId();
    inbox_.InsertMessage(account_->GetId(), fresh);
    EXPECT_NE(fresh.GetId(), firstId);
    EXPECT_EQ(Column("mime", account_->GetId()).size(), 2u);

    Message loaded;
    ASSERT_TRUE(inbox_.LoadMessage(fresh.GetId(), loaded));
    Execute(*store_, "DELETE FROM inbox_messages;");
    // Changing the flags gives the message something to save. With its row gone, saving must fail
    // and not quietly insert the message again.
    loaded.SetFlags(Message::RemoveFromServer);
    ExpectFailure([&] { inbox_.SaveMessage(account_->GetId(), loaded); }, "Invalid message id");
    // Loading reports a missing row by returning false, not by throwing.
    EXPECT_FALSE(inbox_.LoadMessage(fresh.GetId(), loaded));
}

TEST_F(InboxStore, FindingByUidStaysWithinTheAccount)
{
    auto other = SavedAccount(*store_, "Other");
    Message theirs;
    theirs.SetMime("theirs");
    theirs.SetUid("same");
    inbox_.InsertMessage(other->GetId(), theirs);

    // The UID exists, but only in the other account, so the search gives null until this account
    // has its own message with it.
    EXPECT_EQ(inbox_.FindMessageByUid(account_->GetId(), "same"), nullptr);
    Message mine = Stored("same", 0, "mine");
    auto found = inbox_.FindMessageByUid(account_->GetId(), "same");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetId(), mine.GetId());
    EXPECT_EQ(found->GetMime(), "mine");
}

TEST_F(InboxStore, WalkSavesOnlyTheMessagesItChanged)
{
    auto other = SavedAccount(*store_, "Other");
    Message foreign;
    foreign.SetMime("foreign");
    inbox_.InsertMessage(other->GetId(), foreign);
    for (const char* uid : {"a", "b", "c"})
        Stored(uid);
    CountUpdates();

    std::vector<std::string> seen;
    inbox_.ForEachMessage(account_->GetId(),
                          [&](Message& message) { seen.push_back(message.GetUid()); });
    EXPECT_EQ(seen, (Texts{"a", "b", "c"}));
    EXPECT_EQ(Updates(), "0") << "a walk that changes nothing writes nothing";

    // All three messages are touched, but only "b" has a saved field changed, so one row is
    // updated.
    inbox_.ForEachMessage(account_->GetId(), [](Message& message) {
        message.SetPopNumber(7); // not a change that is saved
        if (message.GetUid() == "b")
            message.SetFlags(Message::Processed);
    });
    EXPECT_EQ(Updates(), "1");

    account_->ForEachMessage([](Message& message) { message.SetFlags(Message::RemoveFromServer); });
    // Setting flags adds to those already there: "b" held 8 from the walk before and now holds 9,
    // while the others go from 0 to 1.
    EXPECT_EQ(Column("flags", account_->GetId()), (Texts{"1", "9", "1"}));
    EXPECT_EQ(Column("flags", other->GetId()), Texts{"0"});
}

TEST_F(InboxStore, WalkSkipsRowsRemovedMeanwhileAndStopsAtAnError)
{
    for (const char* uid : {"a", "b", "c"})
        Stored(uid);
    std::vector<std::string> seen;
    try {
        // Each message is saved right after the function returns for it. So "a" is stored with
        // flag 2, "b" is deleted before its turn and skipped, and "c" is changed in memory but
        // never saved, because the exception leaves the walk first.
        inbox_.ForEachMessage(account_->GetId(), [&](Message& message) {
            seen.push_back(message.GetUid());
            if (message.GetUid() == "a")
                Execute(*store_, "DELETE FROM inbox_messages WHERE uid = 'b';");
            message.SetFlags(Message::Recognised);
            if (message.GetUid() == "c")
                throw std::runtime_error("rule failed");
        });
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "rule failed");
    }
    EXPECT_EQ(seen, (Texts{"a", "c"}));
    // The row of "a" keeps its change although the walk failed later: the walk is not undone as a
    // whole.
    EXPECT_EQ(QueryTexts(*store_, "SELECT uid || flags FROM inbox_messages ORDER BY id;"),
              (Texts{"a2", "c0"}));
}

TEST_F(InboxStore, DeletingByFlagsTakesExactlyTheMatchingRowsOfTheAccount)
{
    auto other = SavedAccount(*store_, "Other");
    Message foreign;
    foreign.SetMime("foreign");
    foreign.AssignFlags(Message::Processed);
    inbox_.InsertMessage(other->GetId(), foreign);
    Stored("new", 0);
    Stored("done", Message::Processed | Message::Recognised);
    Stored("kept", Message::Processed | Message::KeepInStore);
    Stored("marked", Message::RemoveFromServer);

    // The first flags must be present and the second absent. "done" has 8 and goes, "kept" is held
    // back by KeepInStore, and "new" and "marked" lack 8. The foreign row has 8 too, but belongs
    // to another account.
    inbox_.DeleteMessages(account_->GetId(), Message::Processed, Message::KeepInStore);
    EXPECT_EQ(Column("uid", account_->GetId()), (Texts{"new", "kept", "marked"}));
    EXPECT_EQ(Column("flags", other->GetId()), Texts{"8"});
}

TEST(InboxMessage, FieldsAndTheModifiedMark)
{
    Message message;
    EXPECT_EQ(message.GetId(), -1);
    EXPECT_TRUE(message.GetReceivedAt().is_not_a_date_time());
    EXPECT_FALSE(message.IsModified());

    message.SetPopNumber(4);
    message.SetId(9);
    EXPECT_FALSE(message.IsModified()) << "neither the POP number nor the id is a change";

    // Each setter marks the message even if the value stays the same: AssignFlags(0) counts as a
    // change although a new message has no flags.
    const std::function<void(Message&)> changes[] = {
        [](Message& m) { m.SetMime("x"); },
        [](Message& m) { m.SetUid("u"); },
        [](Message& m) { m.SetReceivedAt(pt::time_from_string("2001-01-01 00:00:00")); },
        [](Message& m) { m.AssignFlags(0); },
        [](Message& m) { m.SetFlags(Message::Processed); },
    };
    for (const auto& change : changes) {
        // A new message for each change keeps the mark left by one setter from hiding that another
        // sets none.
        Message changed;
        change(changed);
        EXPECT_TRUE(changed.IsModified());
    }

    // AssignFlags replaces the flags and SetFlags adds to them, so 1 and 8 give 9. HasFlags wants
    // all the given bits: 9 contains 8 but not 2, so the last check is false.
    message.AssignFlags(Message::RemoveFromServer);
    message.SetFlags(Message::Processed);
    EXPECT_EQ(message.GetFlags(), 9);
    EXPECT_TRUE(message.HasFlags(Message::Processed | Message::RemoveFromServer));
    EXPECT_FALSE(message.HasFlags(Message::Processed | Message::Recognised));
}

TEST(InboxMessage, LoadedFromAFileOrRefused)
{
    std::filesystem::path folder = testsupport::MakeScratchFolder("message-file");
    testsupport::WriteFileBytes(folder / "m.eml", "Subject: s\r\n\r\nb\xe4\r\n");
    Message message(folder / "m.eml");
    // Loading from a file turns CR LF into LF, unlike the store, which returns line ends as they
    // were. The byte E4 is passed through unconverted.
    EXPECT_EQ(message.GetMime(), "Subject: s\n\nb\xe4\n");

    // The constructor throws when the file cannot be read, so no empty message comes into being,
    // and the text names the full path.
    ExpectFailure([&] { Message missing(folder / "missing.eml"); },
                  "Error loading message from " + (folder / "missing.eml").string());
}

} // namespace
