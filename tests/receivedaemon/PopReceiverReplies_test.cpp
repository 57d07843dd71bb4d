// The POP3 receivers facing replies a real server would not give: no UIDL, a listing without a
// UID or with a broken line, lines ending in CR CR LF, a connection that ends within a message,
// a refused STLS, a QUIT left unanswered.
#include "receivedaemon/PopAccount.h"
#include "receivedaemon/PopMessageReceiverImpl.h"
#include "receivedaemon/SecurePopMessageReceiver.h"

#include "utility/runtime/LastError.h"

#include "ReceiveTestSupport.h"
#include "support/ScriptedPop3.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace receivetest;
using ReceiveDaemon::Implementation::PopMessageReceiverImpl;
using ReceiveDaemon::Implementation::PopReceiver;
using ReceiveDaemon::Implementation::SecurePopMessageReceiver;
using testsupport::Pop3Script;
using testsupport::ScriptedServer;
using Texts = std::vector<std::string>;

// Plays POP3 sessions between the real receivers and a scripted local server whose replies are
// fixed in each test. The plain receiver is set up by Connect with the UID list of the fixture's
// account, so what a session remembers or forgets can be read back from the store with KnownUids.
// A failed step returns false and leaves its reason as the last error message, which the tests
// compare word for word. The last test runs a whole deletion pass through an account, where the
// failure arrives as an exception instead.
class PopReceiverReplies : public StoreTest {
protected:
    // Returns void because ASSERT_TRUE leaves the function with a plain return.
    void Connect(PopReceiver& receiver, const ScriptedServer& server)
    {
        receiver.ConfigureAccount("127.0.0.1", "ann", "secret", server.Port(), 5,
                                  account_->GetAccountUids());
        ASSERT_TRUE(receiver.Connect()) << GetLastErrorMessage();
    }

    Texts KnownUids() { return QueryTexts(*store_, "SELECT uid FROM uids ORDER BY uid;"); }

    std::filesystem::path file_ = testsupport::MakeScratchFolder("download") / "message.tmp";
};

TEST_F(PopReceiverReplies, ListingFailuresSayWhatWasWrong)
{
    // The refusal keeps what follows "-ERR", with its leading blank. The other two listings break
    // the "number UID" form: one line has no UID, the other no number.
    struct Case {
        const char* uidl;
        const char* text;
    } cases[] = {
        {"-ERR UIDL not supported\r\n", " UIDL not supported"},
        {"+OK\r\n1 first\r\n2\r\n.\r\n", "Invalid response format"},
        {"+OK\r\nfirst\r\n.\r\n", "Invalid response format"},
    };
    for (const Case& test : cases) {
        // A new server and receiver for each case, so no listing or error state is carried over
        // from the one before.
        ScriptedServer server(Pop3Script({{"STAT", "+OK 2 40\r\n"}, {"UIDL", test.uidl}}));
        PopMessageReceiverImpl receiver;
        Connect(receiver, server);
        EXPECT_FALSE(receiver.IsMessageRead(1)) << test.uidl;
        EXPECT_EQ(GetLastErrorMessage(), test.text) << test.uidl;
    }
}

// A message the listing gives no UID cannot be told from a new one: it is never taken, and
// nothing is forgotten on a listing that is not whole.
TEST_F(PopReceiverReplies, MessageWithoutUidIsNeitherTakenNorMakesTheAccountForgetUids)
{
    account_->GetUidMapper().AddUid(account_->GetId(), "gone");
    // STAT counts two messages but the listing names one, so message 2 exists without a UID, while
    // 3 is beyond the count.
    ScriptedServer server(
        Pop3Script({{"STAT", "+OK 2 40\r\n"}, {"UIDL", "+OK\r\n1 first\r\n.\r\n"}}));
    PopMessageReceiverImpl receiver;
    Connect(receiver, server);
    EXPECT_FALSE(receiver.IsMessageRead(1));
    // False alone is ambiguous: here it means a new message, and below it means a failure. The
    // error message tells the two apart.
    EXPECT_FALSE(HasLastErrorMessage());
    EXPECT_FALSE(receiver.IsMessageRead(2));
    EXPECT_EQ(GetLastErrorMessage(), "Unable to return message UID.");
    EXPECT_FALSE(receiver.MarkMessageRead(2));
    EXPECT_FALSE(receiver.IsMessageRead(3));
    EXPECT_EQ(GetLastErrorMessage(), "Invalid message number");
    EXPECT_FALSE(receiver.Disconnect());
    // "gone" is missing from the listing and would count as deleted on the server if the listing
    // were whole.
    EXPECT_EQ(KnownUids(), Texts{"gone"});
    EXPECT_EQ(server.Received().find("QUIT"), std::string::npos)
        << "no QUIT: nothing the session did may take effect";
}

TEST_F(PopReceiverReplies, DoubledCarriageReturnsAreRepairedByThePlainReceiver)
{
    // Each CR before a CR LF becomes a line end of its own: "first" CR CR LF is stored as "first"
    // and an empty line. The doubled dot loses one dot, and the line with a single dot ends the
    // message without being stored.
    const std::string retr = "+OK\r\nSubject: x\r\r\n\r\nfirst\r\r\n..dot\r\n.\r\n";
    ScriptedServer server(Pop3Script(
        {{"STAT", "+OK 1 40\r\n"}, {"UIDL", "+OK\r\n1 first\r\n.\r\n"}, {"RETR 1", retr}}));
    PopMessageReceiverImpl receiver;
    Connect(receiver, server);
    ASSERT_TRUE(receiver.RetrieveMessage(1, file_, "")) << GetLastErrorMessage();
    EXPECT_EQ(testsupport::ReadFileBytes(file_), "Subject: x\r\n\r\n\r\nfirst\r\n\r\n.dot\r\n");
}

TEST_F(PopReceiverReplies, ConnectionEndingWithinAMessageFailsTheRetrieval)
{
    // Answers by position, not by command: five lines get the five replies in turn, and the sixth
    // starts the message. A change in the commands sent before the download would shift the
    // replies.
    ScriptedServer server([](ScriptedServer::Peer& peer) {
        peer.Write("+OK ready\r\n");
        for (const char* reply :
             {"+OK\r\n", "+OK\r\n", "+OK 1 40\r\n", "+OK\r\n1 first\r\n.\r\n", "+OK 1 40\r\n"}) {
            peer.ReadLine();
            peer.Write(reply);
        }
        peer.ReadLine();
        // Stops in the middle of a line, without the closing dot line, so the receiver cannot take
        // the text for a whole message.
        peer.Write("+OK\r\nSubject: x\r\n\r\nhalf a mess");
    });
    PopMessageReceiverImpl receiver;
    Connect(receiver, server);
    EXPECT_FALSE(receiver.RetrieveMessage(1, file_, ""));
    EXPECT_EQ(GetLastErrorMessage(), "The connection was closed by the server.");
}

TEST_F(PopReceiverReplies, SecureReceiverFailsWhereTheServerRefusesStls)
{
    ScriptedServer server(Pop3Script({{"STLS", "-ERR not here\r\n"}}));
    SecurePopMessageReceiver receiver;
    // Set up directly, not through the fixture's Connect, which demands success.
    receiver.Configure("127.0.0.1", "ann", "secret", server.Port(), 5);
    EXPECT_FALSE(receiver.Connect());
    EXPECT_EQ(GetLastErrorMessage(),
              "TLS not supported by the POP3 server. Server response: -ERR not here");
    EXPECT_EQ(server.Received(), "STLS\r\n") << "no login in the clear";
}

// The server deletes only at a QUIT it answers: without that answer the pass fails, and the
// inbox keeps the message with its mark for the next pass.
TEST_F(PopReceiverReplies, DeletionPassWithoutAnAnsweredQuitPurgesNothing)
{
    // The keys include CR LF, because the line read from the peer is compared with its line end.
    const std::map<std::string, std::string> answers = {{"STAT\r\n", "+OK 1 40\r\n"},
                                                        {"UIDL\r\n", "+OK\r\n1 first\r\n.\r\n"}};
    ScriptedServer server([&answers](ScriptedServer::Peer& peer) {
        peer.Write("+OK ready\r\n");
        // Ends at QUIT without a reply, or at an empty read. Commands not in the map, DELE among
        // them, get a bare +OK.
        for (std::string line; !(line = peer.ReadLine()).empty() && line != "QUIT\r\n";)
            peer.Write(answers.contains(line) ? answers.at(line) : "+OK\r\n");
    });
    // The fixture's account_ will not do here, since its DeleteProcessedMessages just throws.
    auto account = store_->CreatePopAccount();
    account->SetDisplayName("Sales");
    account->SetEmailAddress("sales@example.com");
    account->SetHostName("127.0.0.1");
    account->SetPort(server.Port());
    account->SetLogin("ann");
    account->Save();
    // The UID matches the listing's "1 first", which is how the pass arrives at DELE 1.
    ReceiveDaemon::Message message = NewMessage(
        "first", ReceiveDaemon::Message::Processed | ReceiveDaemon::Message::RemoveFromServer);
    account->StoreMessage(message);

    ExpectFailure([&] { account->DeleteProcessedMessages(); },
                  "The connection was closed by the server.");
    // Shows that the pass got as far as deleting, so the failure does not come from an earlier
    // step.
    EXPECT_NE(server.Received().find("DELE 1\r\n"), std::string::npos);
    std::unique_ptr<ReceiveDaemon::Message> kept = account->FindMessageByUid("first");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetFlags(),
              ReceiveDaemon::Message::Processed | ReceiveDaemon::Message::RemoveFromServer);
}

} // namespace
