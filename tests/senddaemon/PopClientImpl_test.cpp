#include "senddaemon/PopClientImpl.h"
#include "utility/runtime/LastError.h"

#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

using testsupport::ScriptedServer;

namespace {

// A POP3 server that answers USER and PASS as told and then takes QUIT.
ScriptedServer::Script Pop3(std::string userReply, std::string passReply)
{
    return [=](ScriptedServer::Peer& peer) {
        peer.Write("+OK POP3 ready\r\n");
        peer.ReadLine();
        peer.Write(userReply);
        if (!userReply.starts_with("+OK"))
            return;
        peer.ReadLine();
        peer.Write(passReply);
        if (peer.ReadLine() == "QUIT\r\n")
            peer.Write("+OK bye\r\n");
    };
}

TEST(PopClientImpl, LogsInWithUserAndPassThenQuits)
{
    ScriptedServer server(Pop3("+OK\r\n", "+OK logged in\r\n"));
    SendDaemon::PopClientImpl client(server.Port());
    SetLastErrorText("earlier failure");
    ASSERT_TRUE(client.Authenticate("127.0.0.1", "ann", "s3cret", {}));
    EXPECT_FALSE(HasLastErrorMessage());
    EXPECT_EQ(server.Received(), "USER ann\r\nPASS s3cret\r\nQUIT\r\n");
}

TEST(PopClientImpl, RefusalsAndMissingServersHaveTheirTexts)
{
    struct Case {
        const char* userReply;
        const char* passReply;
        const char* text;
    } cases[] = {
        {"+OK\r\n", "-ERR [AUTH] Authentication failed.\r\n", "The password was invalid."},
        {"-ERR no such mailbox\r\n", "", "The user name was invalid."},
    };
    for (const Case& test : cases) {
        ScriptedServer server(Pop3(test.userReply, test.passReply));
        SendDaemon::PopClientImpl client(server.Port());
        EXPECT_FALSE(client.Authenticate("127.0.0.1", "ann", "s3cret", {}));
        EXPECT_EQ(GetLastErrorMessage(), test.text);
    }
    int port = 0;
    {
        ScriptedServer gone([](ScriptedServer::Peer&) {});
        port = gone.Port();
    }
    SendDaemon::PopClientImpl client(port);
    EXPECT_FALSE(client.Authenticate("127.0.0.1", "ann", "s3cret", {}));
    EXPECT_EQ(GetLastErrorMessage(), "The connection was refused by the server.");
}

} // namespace
