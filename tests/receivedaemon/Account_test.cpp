// The account model: defaults, the display name, storing received messages and the walks over
// an account's stored messages.
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/Message.h"

#include "ReceiveTestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace receivetest;
using ReceiveDaemon::Account;
using ReceiveDaemon::Message;
namespace pt = boost::posix_time;
using Texts = std::vector<std::string>;

// Adds shortcuts to the store and the saved account that the base fixture provides. Messages go in
// through the account, as in real use, and are checked by reading the table with SQL.
class AccountModel : public StoreTest {
protected:
    // Storing gives the message its id, and the returned copy carries it.
    Message Store(const std::string& uid, std::int32_t flags = 0)
    {
        Message message = NewMessage(uid, flags);
        account_->StoreMessage(message);
        return message;
    }

    // Reads the rows of all accounts, so an empty result means that nothing at all was stored.
    Texts StoredUids()
    {
        return QueryTexts(*store_, "SELECT uid FROM inbox_messages ORDER BY id;");
    }
};

TEST(AccountDefaults, NewAccountIsUnsavedWithModeThree)
{
    auto store = OpenStore(testsupport::MakeScratchFolder("defaults"));
    TestPopAccount account(*store);
    EXPECT_EQ(account.GetId(), -1);
    EXPECT_EQ(account.GetMode(), Account::KeepUnrecognised | Account::KeepRecognised);
    EXPECT_EQ(account.GetLogin(), "");
    EXPECT_EQ(account.GetPassword(), "");
    EXPECT_EQ(account.GetDisplayName(), "");
    EXPECT_EQ(account.GetForwardAddressList(), "");
}

TEST(AccountDefaults, DisplayNameFallsBackToTheAddressOnlyWhenBlank)
{
    auto store = OpenStore(testsupport::MakeScratchFolder("display"));
    TestPopAccount account(*store);
    account.SetEmailAddress("list@example.com");
    // The fallback looks at whether the name is blank after trimming, but a name that is not blank
    // is shown untouched: "  Sales  " keeps its spaces.
    const std::pair<std::string, std::string> cases[] = {
        {"", "list@example.com"},
        {" \t\r\n", "list@example.com"},
        {"  Sales  ", "  Sales  "},
        {"Sales", "Sales"},
    };
    for (const auto& [name, shown] : cases) {
        account.SetDisplayName(name);
        EXPECT_EQ(account.GetDisplayName(), shown) << "[" << name << "]";
    }
}

TEST_F(AccountModel, StoringGivesUidAndTimeOfArrivalWhenMissing)
{
    // The clock stands still for the whole test, so the UID and the time of arrival made from it
    // can be compared exactly.
    testsupport::FixedClock clock(pt::time_from_string("2012-09-19 14:03:07"));
    Message first;
    first.SetMime("a");
    Message second;
    second.SetMime("b");
    // A message without a UID gets the time of arrival as text, here "2012-Sep-19 14:03:07".
    account_->StoreMessage(first);
    account_->StoreMessage(second);
    EXPECT_EQ(first.GetUid(), "2012-Sep-19 14:03:07");
    EXPECT_EQ(second.GetUid(), first.GetUid()) << "two in one second get the same UID";
    EXPECT_EQ(first.GetReceivedAt(), pt::time_from_string("2012-09-19 14:03:07"));
    EXPECT_NE(first.GetId(), -1);
    // Equal UIDs still make two rows. Only the id identifies a message, and a UID made from the
    // time must not be relied on to be unique.
    EXPECT_NE(second.GetId(), first.GetId());
    EXPECT_FALSE(first.IsModified());

    // A UID and a time that are already set are kept, even though the fixed clock says 2012.
    Message dated;
    dated.SetMime("c");
    dated.SetUid("server-uid");
    dated.SetReceivedAt(pt::time_from_string("2001-02-03 04:05:06"));
    account_->StoreMessage(dated);
    auto loaded = account_->FindMessageByUid("server-uid");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetReceivedAt(), pt::time_from_string("2001-02-03 04:05:06"));
    EXPECT_EQ(account_->FindMessageByUid("unknown"), nullptr);
}

TEST_F(AccountModel, StoredMessagesLosePrivateHeaderFields)
{
    Message message;
    message.SetMime("From: a@b.c\r\nX-Zqk-Return-Path-Override: <x@evil.example>\r\n"
                    "X-WQ-Loop: a@b.c\r\n\r\nbody\r\n");
    message.SetUid("u");
    account_->StoreMessage(message);
    const std::string expected = "From: a@b.c\r\nX-WQ-Loop: a@b.c\r\n\r\nbody\r\n";
    // The field is removed from the caller's message as well as from the stored row, so the two
    // agree afterwards. X-WQ-Loop is not among the removed fields.
    EXPECT_EQ(message.GetMime(), expected);
    EXPECT_EQ(account_->FindMessageByUid("u")->GetMime(), expected);
}

TEST_F(AccountModel, WalkSeesOnlyThisAccountsMessages)
{
    // The foreign message is stored first and would turn up at the front if the walk did not
    // filter by account.
    auto other = SavedAccount(*store_, "Other");
    Message foreign;
    foreign.SetMime("foreign");
    foreign.SetUid("theirs");
    other->StoreMessage(foreign);
    Store("a");
    Store("b");

    Texts seen;
    account_->ForEachMessage([&](Message& message) { seen.push_back(message.GetUid()); });
    EXPECT_EQ(seen, (Texts{"a", "b"}));
}

TEST_F(AccountModel, WalkRefusesUnsavedAndDeletedAccounts)
{
    // An account that was never saved has no id to file messages under, so both walking and
    // storing are refused before the function is called or a row is written.
    TestPopAccount unsaved(*store_);
    auto count = [](Message&) {};
    ExpectFailure([&] { unsaved.ForEachMessage(count); },
                  "Internal error: must save the account before receiving");
    Message message;
    ExpectFailure([&] { unsaved.StoreMessage(message); },
                  "Internal error: must save the account before receiving");
    // The object outlives its row. The walk must notice this and report it with a different
    // message, not pass as a walk over no messages.
    account_->Delete();
    ExpectFailure([&] { account_->ForEachMessage(count); },
                  "Account does not exist or has been deleted");
}

TEST_F(AccountModel, ForwardingVisitsUnrecognisedMessagesUnderModeBitFour)
{
    Store("unrecognised");
    Store("recognised", Message::Recognised);
    Store("processed", Message::Processed);

    struct Case {
        int mode;
        std::string list;
        Texts visited;
    };
    // The cases share the stored messages, and the function changes their flags, so the one case
    // that visits anything comes last. Mode 3 lacks bit 4. Mode 7 has it, but a blank list leaves
    // nowhere to forward to.
    const Case cases[] = {
        {3, "a@example.com", {}},
        {7, " \t ", {}},
        {4, "  a@example.com; b@example.com \r\n", {"unrecognised", "processed"}},
    };
    for (const Case& test : cases) {
        account_->SetMode(test.mode);
        account_->SetForwardAddressList(test.list);
        Texts visited;
        account_->ForEachMessageToForward([&](Message& message, const std::string& addresses) {
            // The list is passed on whole and trimmed at the ends. It is not split into single
            // addresses.
            EXPECT_EQ(addresses, "a@example.com; b@example.com");
            visited.push_back(message.GetUid());
            message.SetFlags(Message::RemoveFromServer);
            return true;
        });
        EXPECT_EQ(visited, test.visited) << "mode " << test.mode;
    }
    // The flag 1 is added to what was there: 0 becomes 1 and 8 becomes 9. The recognised message
    // was not visited and keeps 2.
    EXPECT_EQ(QueryTexts(*store_, "SELECT uid || ':' || flags FROM inbox_messages ORDER BY id;"),
              (Texts{"unrecognised:1", "recognised:2", "processed:9"}))
        << "what the function changed is saved";
}

TEST_F(AccountModel, ReceivedMessageAndItsUidAreStoredTogetherOrNotAtAll)
{
    auto& uids = store_->GetUidMapper();
    std::int64_t id = account_->GetId();

    Message refused;
    refused.SetMime("refused");
    refused.SetUid("u1");
    // The function throws only after it has added the UID, so both writes have been made and both
    // must be undone. A UID left behind without its message would claim that the message had been
    // received.
    EXPECT_THROW(account_->StoreReceivedMessage(refused,
                                                [&] {
                                                    uids.AddUid(id, "u1");
                                                    throw std::runtime_error("mark failed");
                                                }),
                 std::runtime_error);
    EXPECT_EQ(refused.GetId(), -1) << "the message claims no row";
    EXPECT_TRUE(StoredUids().empty());
    EXPECT_FALSE(uids.HasUid(id, "u1"));

    Message kept;
    kept.SetMime("kept");
    kept.SetUid("u2");
    // When the function returns normally, the message and the UID are both kept.
    account_->StoreReceivedMessage(kept, [&] { uids.AddUid(id, "u2"); });
    EXPECT_EQ(StoredUids(), Texts{"u2"});
    EXPECT_TRUE(uids.HasUid(id, "u2"));
    EXPECT_NE(kept.GetId(), -1);
}

} // namespace
