// The older SMTP sender against scripted servers: what a real test server cannot be made to offer.
#include "senddaemon/Configuration.h"
#include "senddaemon/SmtpMessageSender2.h"
#include "senddaemon/SmtpMessageSender2Client.h"
#include "utility/runtime/LastError.h"

#include "support/ScriptedServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace SendDaemon;
using testsupport::ScriptedServer;

namespace {

// A server that accepts everything; its EHLO reply offers DSN or not.
ScriptedServer::Script AcceptingServer(bool offersDsn)
{
    // The flag is captured by value because the script runs after this function has returned.
    return [offersDsn](ScriptedServer::Peer& peer) {
        peer.Write("220 ready\r\n");
        // Lines keep their CRLF, so a blank line from the client is not empty; only a read that
        // yields nothing ends the session.
        for (std::string line = peer.ReadLine(); !line.empty(); line = peer.ReadLine()) {
            // "250-" announces a further line and "250 " closes the reply, so the client has the
            // whole list of extensions after two lines.
            if (line.starts_with("EHLO"))
                peer.Write(offersDsn ? "250-hello\r\n250 DSN\r\n" : "250-hello\r\n250 8BITMIME\r\n");
            else if (line.starts_with("DATA")) {
                peer.Write("354 go ahead\r\n");
                // The message text is read without an answer up to the lone dot. Replying to each
                // of its lines would put the client's replies out of step with its commands.
                for (line = peer.ReadLine(); !line.empty() && line != ".\r\n"; line = peer.ReadLine()) {
                }
                peer.Write("250 queued\r\n");
            } else
                peer.Write("250 ok\r\n");
        }
    };
}

} // namespace

TEST(SmtpMessageSender2, AsksForNoDeliveryNotificationsOnlyWhenSetAndOffered)
{
    // NOTIFY=NEVER needs both the setting and the server's offer; the last two cases each take one
    // of them away.
    struct Case {
        bool offersDsn;
        const char* turnOff;
        const char* rcpt;
    } cases[] = {
        {true, "True", "RCPT TO:<ann@example.test> NOTIFY=NEVER\r\n"},
        {false, "True", "RCPT TO:<ann@example.test>\r\n"},
        {true, "False", "RCPT TO:<ann@example.test>\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.offersDsn ? "offered, " : "not offered, ") + test.turnOff);
        ScriptedServer server(AcceptingServer(test.offersDsn));
        auto folder = testsupport::MakeScratchFolder("dsn");
        CConfiguration account(folder / "account.cfg");
        account.SetValue("HostName", "127.0.0.1");
        account.SetValue("Port", std::to_string(server.Port()));
        account.SetValue("TurnOffDeliveryNotifications", test.turnOff);
        testsupport::WriteFileBytes(folder / "1.eml", "From: list@example.test\r\n\r\nHi\r\n");

        SmtpMessageSender2<CSmtpClient> sender(false);
        ASSERT_TRUE(sender.SendMessage(account, "list@example.test", "ann@example.test", (folder / "1.eml").string()))
            << GetLastErrorMessage();
        // The server's script loops until a read yields nothing, so the client leaves before the
        // received bytes are examined.
        sender.DoDisconnect();
        std::string received = server.Received();
        // Both commands are searched as one run including the final CRLF, so an unwanted NOTIFY
        // after the address would break the match.
        EXPECT_NE(received.find("MAIL FROM:<list@example.test>\r\n" + std::string(test.rcpt)), std::string::npos)
            << received;
    }
}
