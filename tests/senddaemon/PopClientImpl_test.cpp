#include "senddaemon/PopClientImpl.h"
#include "utility/runtime/LastError.h"

#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <cstdlib>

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

// With the account's TLS the password goes out only inside TLS: after STLS and a handshake with
// a certificate that passes the check, never when either fails.
TEST(PopClientImpl, TlsAccountsLogInOnlyOverStlsWithACheckedCertificate)
{
    auto folder = testsupport::MakeScratchFolder("pop-tls");
    auto trusted = testsupport::MakeTestCertificates(folder / "trusted");
    auto untrusted = testsupport::MakeTestCertificates(folder / "untrusted");
    setenv("SSL_CERT_FILE", trusted.caFile.c_str(), 1);
    auto stls = [](const char* reply) {
        return [=](ScriptedServer::Peer& peer) {
            peer.Write("+OK POP3 ready\r\n");
            if (peer.ReadLine() != "STLS\r\n")
                return;
            peer.Write(reply);
            if (!std::string(reply).starts_with("+OK") || !peer.StartTls())
                return;
            Pop3("+OK\r\n", "+OK logged in\r\n")(peer);
        };
    };
    struct Case {
        const char* name;
        const char* stlsReply;
        testsupport::TestCertificates served;
        bool verify;
        bool loggedIn;
        const char* text;
    } cases[] = {
        {"checked certificate", "+OK begin TLS\r\n", trusted, true, true, ""},
        {"STLS refused", "-ERR not here\r\n", trusted, true, false, "TLS not supported by the POP3 server."},
        {"untrusted certificate", "+OK begin TLS\r\n", untrusted, true, false,
         "The server's certificate is not trusted."},
        {"untrusted, accepted by the account", "+OK begin TLS\r\n", untrusted, false, true, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ScriptedServer server(stls(test.stlsReply), test.served);
        SendDaemon::PopClientImpl client(server.Port());
        EXPECT_EQ(client.Authenticate("127.0.0.1", "ann", "s3cret", {.tls = true, .verifyCertificates = test.verify}),
                  test.loggedIn);
        EXPECT_EQ(GetLastErrorMessage(), test.text);
        std::string received = server.Received();
        EXPECT_EQ(received.find("PASS") != std::string::npos, test.loggedIn) << received;
    }
}

} // namespace
