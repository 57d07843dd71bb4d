// The mock SMTP sender: the older SMTP sender's session rules seen through the calls it makes on
// a client that talks to nobody.
#include "TestSenders.h"

#include "senddaemon/Configuration.h"
#include "senddaemon/MessageSenderRegistry.h"
#include "senddaemon/MockSmtpMessageSender.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace SendDaemon;
using testsenders::RecordingSenderSink;
using Calls = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

class MockSmtpMessageSenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = testsupport::MakeScratchFolder("mock");
        message_ = folder_ / "1.eml";
        testsupport::WriteFileBytes(message_, "From: a@example.test\r\nTo: b@example.test\r\n\r\nHi\r\n");
        account_ = CConfiguration(folder_ / "account.cfg");
        account_.SetValue("HostName", "smtp.example.test");
        made_ = MessageSenderRegistry::Instance().Create("MockSmtpMessageSender");
        ASSERT_NE(made_, nullptr);
        sender_ = dynamic_cast<CMockSmtpMessageSender*>(made_.get());
        ASSERT_NE(sender_, nullptr);
    }

    // Delivers on the sender's worker, as a dispatcher does; the calls it made on its client.
    Calls DeliverOnWorker()
    {
        sender_->GetClient().ClearCallLog();
        std::size_t before = sink_.Count("complete");
        EXPECT_TRUE(sender_->SendMessageAsync(&account_, "a@example.test", "b@example.test", message_, &sink_));
        EXPECT_TRUE(sink_.WaitFor("complete", before + 1));
        EXPECT_TRUE(testsenders::WaitUntil([&] { return !sender_->IsBusy(); }));
        return sender_->GetClient().GetCallLog();
    }

    fs::path folder_;
    fs::path message_;
    CConfiguration account_;
    RecordingSenderSink sink_;
    MessageSenderPtr made_;
    CMockSmtpMessageSender* sender_ = nullptr;
};

} // namespace

TEST_F(MockSmtpMessageSenderTest, ConnectsOnceAndResetsBeforeEachFurtherMessage)
{
    EXPECT_EQ(sender_->GetName(), "MockSmtpMessageSender");
    // The first RSET finds no connection.
    EXPECT_EQ(DeliverOnWorker(), (Calls{"Reset", "Disconnect", "Connect", "SendMessage"}));
    EXPECT_EQ(DeliverOnWorker(), (Calls{"Reset", "SendMessage"}));
    EXPECT_FALSE(fs::exists(message_.string() + ".clean"));

    // A connection belongs to the thread that made it: another thread connects anew.
    sender_->GetClient().ClearCallLog();
    ASSERT_TRUE(sender_->SendMessage(account_, "a@example.test", "b@example.test", message_));
    EXPECT_EQ(sender_->GetClient().GetCallLog(), (Calls{"Reset", "Disconnect", "Connect", "SendMessage"}));
}

TEST_F(MockSmtpMessageSenderTest, AccountSettingsChooseTheSessionSteps)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> settings;
        Calls calls;
    } cases[] = {
        {"login, no notifications, trace",
         {{"Authorization", "true"}, {"Login", "ann"}, {"Password", "pw"}, {"TurnOffDeliveryNotifications", "True"},
          {"DebugMode", "True"}, {"DebugModeDir", (folder_ / "debug").string()}},
         {"Reset", "Disconnect", "EnableTrace", "Connect", "GetExtendedOptions", "AuthenticateUser",
          "GetExtendedOptions", "SetDeliveryOptions", "SendMessage", "Disconnect"}},
        {"login set but not switched on", {{"Authorization", "False"}, {"Login", "ann"}},
         {"Reset", "Disconnect", "Connect", "SendMessage", "Disconnect"}},
        {"the reserved null host", {{"HostName", "nullhost.invalid"}}, {"Reset", "Disconnect", "Disconnect"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CConfiguration account(testsupport::MakeScratchFolder("account") / "account.cfg");
        account.SetValue("HostName", "smtp.example.test");
        account.SetValue("MaxMessagesPerConnection", "1");
        for (const auto& [key, value] : test.settings)
            account.SetValue(key, value);
        account_ = account;
        EXPECT_EQ(DeliverOnWorker(), test.calls);
    }
}
