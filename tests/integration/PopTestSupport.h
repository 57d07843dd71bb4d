// What the POP3 tests against Dovecot share: one server for the whole test program (each test
// has a mailbox of its own), trust in its CA, and messages of a known shape.
#pragma once

#include "receivedaemon/AccountMapper.h"
#include "receivedaemon/PopAccountBase.h"
#include "support/DovecotServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace poptest {

inline constexpr const char* kPassword = "s3cret Pass";

// The server of this test program, started at the first call; null (and the test skipped by
// the caller) when Dovecot cannot run here.
inline testsupport::DovecotServer* Server()
{
    static std::unique_ptr<testsupport::DovecotServer> server = [] {
        std::unique_ptr<testsupport::DovecotServer> started;
        if (testsupport::DovecotServer::MissingReason().empty()) {
            started = std::make_unique<testsupport::DovecotServer>();
            setenv("SSL_CERT_FILE", started->Certificates().caFile.c_str(), 1);
        }
        return started;
    }();
    return server.get();
}

// A mailbox of its own for each test.
inline std::string NewUser()
{
    static int users = 0;
    std::string user = "user" + std::to_string(++users);
    Server()->AddUser(user, kPassword);
    return user;
}

inline std::string MessageText(const std::string& subject, const std::string& body = "Hello.\r\n")
{
    return "From: Ann <ann@example.test>\r\nTo: list@example.test\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + subject + "@example.test>\r\n\r\n" + body;
}

// A saved POP3 account of the store on the user's mailbox of the server, named so, with the
// address user@example.test.
inline std::unique_ptr<ReceiveDaemon::Account>
SaveAccount(ReceiveDaemon::Implementation::AccountMapper& accounts, const std::string& name,
            const std::string& user, int mode)
{
    std::unique_ptr<ReceiveDaemon::Account> created = accounts.CreateAccount("POP3");
    auto& account = dynamic_cast<ReceiveDaemon::PopAccountBase&>(*created);
    account.SetDisplayName(name);
    account.SetEmailAddress(user + "@example.test");
    account.SetHostName("127.0.0.1");
    account.SetPort(Server()->Pop3Port());
    account.SetTimeout(10);
    account.SetLogin(user);
    account.SetPassword(kPassword);
    account.SetMode(mode);
    account.Save();
    return created;
}

// The value of the first "Subject: " line of a message text; "(none)" without one.
inline std::string SubjectOf(std::string_view text)
{
    const auto start = text.find("Subject: ");
    if (start == std::string_view::npos)
        return "(none)";
    const auto end = text.find_first_of("\r\n", start);
    return std::string(
        text.substr(start + 9, end == std::string_view::npos ? end : end - start - 9));
}

// Where the TLS receivers reach the server: port 995 of its POP3S address (TLS from the first
// byte) where it could listen there, else its plain port (TLS after STLS).
inline std::pair<std::string, int> SecureEndpoint()
{
    if (Server()->Pop3sPort() == 995)
        return {Server()->Pop3sHost(), 995};
    return {"127.0.0.1", Server()->Pop3Port()};
}

// A test fixture whose tests skip, saying why, where Dovecot cannot run.
class DovecotTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string missing = testsupport::DovecotServer::MissingReason();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        server_ = Server();
        user_ = NewUser();
    }

    testsupport::DovecotServer* server_ = nullptr;
    std::string user_;
};

} // namespace poptest
