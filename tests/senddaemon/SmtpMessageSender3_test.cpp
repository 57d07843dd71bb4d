// The SMTP sender's use of a kept connection against a scripted server that pipelines: the RSET
// that tests the connection goes with the envelope, and a refused one moves the message to a new
// connection.
#include "senddaemon/Configuration.h"
#include "senddaemon/PopClientImpl.h"
#include "senddaemon/SmtpClientImpl.h"
#include "senddaemon/SmtpMessageSender3.h"
#include "utility/runtime/LastError.h"

#include "support/ScriptedServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace SendDaemon;
using testsupport::ScriptedServer;
namespace fs = std::filesystem;

namespace {

// One message after the envelope's group: the group's replies once all of it was read, then the
// data up to its last line.
void TakeMessage(ScriptedServer::Peer& peer, int groupLines, const std::string& groupReplies)
{
    for (int line = 0; line < groupLines; ++line)
        peer.ReadLine();
    peer.Write(groupReplies);
    peer.ReadLine(); // DATA
    peer.Write("354 go on\r\n");
    for (std::string line = peer.ReadLine(); !line.empty() && line != ".\r\n"; line = peer.ReadLine()) {
    }
    peer.Write("250 queued\r\n");
}

TEST(SmtpMessageSender3, AKeptConnectionWhoseResetIsRefusedGivesWayToANewOne)
{
    ScriptedServer server([](ScriptedServer::Peer& peer) {
        peer.Write("220 ready\r\n");
        peer.ReadLine(); // EHLO
        peer.Write("250-hello\r\n250 PIPELINING\r\n");
        TakeMessage(peer, 2, "250 ok\r\n250 ok\r\n");
        if (peer.Number() == 1) {
            // The second message's RSET, MAIL FROM and RCPT TO, all read before any reply.
            for (int line = 0; line < 3; ++line)
                peer.ReadLine();
            peer.Write("421 closing\r\n");
            return;
        }
        peer.ReadLine();
    });
    fs::path folder = testsupport::MakeScratchFolder("account");
    CConfiguration configuration(folder / "account.cfg");
    for (auto [key, value] : {std::pair<const char*, std::string>{"HostName", "127.0.0.1"},
                              {"Port", std::to_string(server.Port())},
                              {"SecureConnection", "False"},
                              {"Authorization", "False"}})
        ASSERT_TRUE(configuration.SetValue(key, value));
    fs::path file = folder / "message.eml";
    testsupport::WriteFileBytes(file, "Subject: x\r\n\r\nbody\r\n");

    CSmtpMessageSender3 sender(std::make_unique<SmtpClientImpl>(), std::make_unique<PopClientImpl>());
    EXPECT_TRUE(sender.SendMessage(configuration, "list@example.test", "ann@example.test", file))
        << GetLastErrorMessage();
    EXPECT_TRUE(sender.SendMessage(configuration, "list@example.test", "ann@example.test", file))
        << GetLastErrorMessage();
    sender.DoDisconnect();

    const std::string envelope = "MAIL FROM:<list@example.test>\r\nRCPT TO:<ann@example.test>\r\n";
    const std::string data = "DATA\r\nSubject: x\r\n\r\nbody\r\n.\r\n";
    EXPECT_EQ(server.Received(), "EHLO localhost\r\n" + envelope + data + "RSET\r\n" + envelope +
                                     "EHLO localhost\r\n" + envelope + data);
}

} // namespace
