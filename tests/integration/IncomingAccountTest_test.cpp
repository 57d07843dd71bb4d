// The incoming account editor's connection test against Dovecot on loopback: it logs in with the
// settings as entered, and says why not when it cannot, never with the password in the text.
#include "editors/IncomingMailAccountEditor.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountMapper.h"

#include "PopTestSupport.h"
#include "support/TestCertificates.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Fills in an account editor that is never saved, runs its connection test against the fixture's
// mail server and judges the outcome by its text. Editor builds a fresh object for each attempt,
// and Failure turns the exception thrown by TestConnection into a string, so success and failure
// are compared in the same way. The last attempt changes SSL_CERT_FILE, which belongs to the whole
// process, and has to put it back for whatever runs next.
class IncomingAccountTest : public poptest::DovecotTest {
protected:
    std::unique_ptr<IncomingMailAccountEditor> Editor(const std::string& type, const std::string& host,
                                                      int port, const std::string& password)
    {
        auto editor = accounts.CreateAccountEditor();
        editor->SetAccountType(type);
        editor->SetEmailAddress(user_ + "@example.test");
        editor->SetHostName(host);
        editor->SetPort(port);
        editor->SetLogin(user_);
        editor->SetPassword(password);
        editor->SetTimeout(10);
        return editor;
    }

    // The failure's text, or "" when the test passed.
    static std::string Failure(IncomingMailAccountEditor& editor)
    {
        try {
            editor.TestConnection();
            return {};
        } catch (const std::exception& error) {
            // A non-fatal expectation, so a leaked password is reported and the text still reaches
            // the caller for its own check.
            EXPECT_EQ(std::string(error.what()).find(poptest::kPassword), std::string::npos);
            return error.what();
        }
    }

    ReceiveDaemon::Implementation::AccountMapper mapper{testsupport::MakeScratchFolder("data")};
    // Built from mapper, so it must stay declared below it: members are initialised in declaration
    // order and destroyed in reverse.
    ReceiveDaemonEditor accounts{mapper};
};

TEST_F(IncomingAccountTest, LogsInWithTheSettingsAsEnteredOrSaysWhyNot)
{
    const auto [secureHost, securePort] = poptest::SecureEndpoint();
    EXPECT_EQ(Failure(*Editor("POP3", "127.0.0.1", server_->Pop3Port(), poptest::kPassword)), "");
    EXPECT_EQ(Failure(*Editor("POP3 - SSL", secureHost, securePort, poptest::kPassword)), "");
    EXPECT_TRUE(accounts.GetAccountIds().empty()) << "a test stores nothing";

    EXPECT_NE(Failure(*Editor("POP3", "127.0.0.1", server_->Pop3Port(), "wrong")).find(
                  "-ERR [AUTH] Authentication failed."),
              std::string::npos);
    if (server_->Pop3sPort() == 995 || securePort != server_->Pop3Port()) {
        EXPECT_NE(Failure(*Editor("POP3", server_->Pop3sHost(), server_->Pop3sPort(),
                                  poptest::kPassword)),
                  "")
            << "plain POP3 on the TLS port";
    }

    // A CA nobody trusts: the server's certificate no longer verifies.
    const std::string trusted = std::getenv("SSL_CERT_FILE");
    const auto stranger = testsupport::MakeTestCertificates(testsupport::MakeScratchFolder("ca"));
    setenv("SSL_CERT_FILE", stranger.caFile.c_str(), 1);
    const std::string untrusted =
        Failure(*Editor("POP3 - SSL", secureHost, securePort, poptest::kPassword));
    // Restored before the expectation, so its outcome cannot leave the process with the wrong CA.
    // The old value was copied into a string first because setenv may invalidate the pointer that
    // getenv returned.
    setenv("SSL_CERT_FILE", trusted.c_str(), 1);
    EXPECT_NE(untrusted, "");
}

} // namespace
