// What the POP3 tests against Dovecot share: one server for the whole test program (each test
// has a mailbox of its own), trust in its CA, and messages of a known shape.
#pragma once

#include "support/DovecotServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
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
