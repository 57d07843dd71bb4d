// The assembled engine sends a job to addresses in the forms a real server takes (aiosmtpd, which
// answers raw UTF-8 with "500 Error: strict ASCII mode"), and books a refusal for good as such.
#include "engine/EngineThreads.h"
#include "utility/runtime/LastError.h"
#include "utility/text/Utf8.h"

#include "EngineTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EngineAddressForms : public enginetest::AssembledEngineTest {};

// A domain written in another script goes out in its ASCII form, in the envelope and in the To:
// field. A recipient that the server refuses for good is given up at the first refusal, in the
// server's words.
TEST_F(EngineAddressForms, AnInternationalDomainGoesOutInAsciiAndARefusedRecipientIsGivenUp)
{
    testsupport::LogCapture log;
    server_->SetFaults(R"({"RCPT gone@example.test": "550 5.1.1 No such user here"})");
    const std::string account = AddServerAccount();
    ASSERT_FALSE(account.empty()) << GetLastErrorMessage();
    enginetest::AddJob(registry_, enginetest::AddSendingList(registry_, "News", account), "Issue 1",
                       {"user@b\xC3\xBC" "cher.example", "gone@example.test"});
    const std::string gaveUp = "Giving up sending message \"Issue 1\" to gone@example.test: Failed "
                               "for good: The RCPT command failed. The specified account does not "
                               "exsist. Details: 550 5.1.1 No such user here";

    Engine& engine = GetEngine();
    engine.Restart(false);
    EXPECT_TRUE(enginetest::WaitUntil(
        [&] { return server_->Messages().size() == 1 && !log.Containing(gaveUp).empty(); }));
    engine.StopAll(false);

    ASSERT_EQ(server_->Messages().size(), 1u);
    const testsupport::ReceivedSmtpMessage received = server_->Messages()[0];
    EXPECT_EQ(received.recipients, std::vector<std::string>{"user@xn--bcher-kva.example"});
    EXPECT_NE(received.content.find("\r\nTo: user@xn--bcher-kva.example\r\n"), std::string::npos)
        << received.content;
    EXPECT_TRUE(IsAsciiText(received.content)) << received.content;
    EXPECT_TRUE(log.Containing("will retry later").empty());
    EXPECT_EQ(server_->CountCommands("RCPT"), 2);
}

} // namespace
