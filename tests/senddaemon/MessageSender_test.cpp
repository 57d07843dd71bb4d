#include "TestSenders.h"

#include "senddaemon/MessageSenderList.h"
#include "senddaemon/MessageSenderRegistry.h"
#include "senddaemon/NullHost.h"

#include "support/TestSupport.h"
#include "utility/log/LogFile.h"

#include <gtest/gtest.h>

using namespace SendDaemon;
using namespace testsenders;
namespace fs = std::filesystem;

namespace {

class MessageSenderTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestSenders();
        Journal::Instance().Clear();
        folder_ = testsupport::MakeScratchFolder("sender");
        file_ = (folder_ / "1.eml").string();
        testsupport::WriteFileBytes(file_, "From: a@example.org\r\n\r\nbody\r\n");
        configuration_ = CConfiguration(folder_ / "account.cfg");
    }
    void TearDown() override { Journal::Instance().OpenGate(); }

    MessageSenderPtr Make(const char* name) { return MessageSenderRegistry::Instance().Create(name); }

    fs::path folder_;
    std::string file_;
    CConfiguration configuration_;
};

TEST_F(MessageSenderTest, ResultsReachTheSinkOnTheWorkerWhileTheFileExists)
{
    RecordingSenderSink sink;
    MessageSenderPtr good = Make(kSucceed);
    MessageSenderPtr bad = Make(kFail);
    ASSERT_TRUE(good && bad);
    EXPECT_TRUE(good->IsThreadRunning());
    EXPECT_EQ(good->GetLastDeliveryElapsedSeconds(), std::numeric_limits<double>::max());

    ASSERT_TRUE(good->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(sink.WaitFor("complete", 1));
    ASSERT_TRUE(bad->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(sink.WaitFor("error", 1));

    std::vector<Delivery> deliveries = Journal::Instance().Deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].from, "a@example.org");
    EXPECT_EQ(deliveries[0].recipients, "b@example.org");
    EXPECT_TRUE(deliveries[0].fileExisted);
    for (const auto& event : sink.Events()) {
        if (event.kind == "error") {
            EXPECT_EQ(event.error, "550 mailbox unavailable");
        }
        if (event.kind == "complete" || event.kind == "error") {
            EXPECT_EQ(event.file, file_);
        }
    }
    EXPECT_LT(good->GetLastDeliveryElapsedSeconds(), 60.0);
    EXPECT_EQ(bad->GetLastDeliveryElapsedSeconds(), std::numeric_limits<double>::max());

    // Each worker announced itself once before its result and says goodbye when stopped.
    EXPECT_EQ(sink.Count("start"), 2u);
    good.reset();
    bad.reset();
    EXPECT_EQ(sink.Count("exit"), 2u);
}

TEST_F(MessageSenderTest, ASecondMessageWhileBusyIsRefusedAtOnce)
{
    RecordingSenderSink sink;
    MessageSenderPtr sender = Make(kBlock);
    ASSERT_TRUE(sender->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(Journal::Instance().WaitForDeliveries(1));
    EXPECT_TRUE(sender->IsBusy());
    ClearLastErrorMessage();
    EXPECT_FALSE(sender->SendMessageAsync(&configuration_, "a@example.org", "c@example.org", file_, &sink));
    EXPECT_EQ(GetLastErrorMessage(), "A message is already being sent");
    Journal::Instance().OpenGate();
    ASSERT_TRUE(sink.WaitFor("complete", 1));
    EXPECT_EQ(Journal::Instance().Deliveries().size(), 1u);
}

TEST_F(MessageSenderTest, CancelEndsTheWorkerAndTheNextMessageStartsAFreshOne)
{
    RecordingSenderSink sink;
    MessageSenderPtr sender = Make(kBlock);
    ASSERT_TRUE(sender->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(Journal::Instance().WaitForDeliveries(1));
    EXPECT_TRUE(sender->Cancel()); // the blocking delivery watches the stop flag
    ASSERT_TRUE(sink.WaitFor("exit", 1));
    ASSERT_TRUE(WaitUntil([&] { return !sender->IsThreadRunning(); }));
    EXPECT_EQ(sink.Events()[1].kind, "error");
    EXPECT_EQ(sink.Events()[1].error, "Cancelled");

    Journal::Instance().OpenGate();
    ASSERT_TRUE(sender->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(sink.WaitFor("complete", 1));
    EXPECT_TRUE(sender->IsThreadRunning());
}

TEST_F(MessageSenderTest, ADeliveryPostedJustBeforeAStopIsStillMadeAndReported)
{
    RecordingSenderSink sink;
    for (int round = 0; round < 20; ++round) {
        MessageSenderPtr sender = Make(kSucceed);
        ASSERT_TRUE(sender->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
        sender->Cancel();
        sender.reset();
        EXPECT_EQ(sink.Count("complete"), static_cast<std::size_t>(round + 1));
    }
}

TEST_F(MessageSenderTest, AnExceptionIsLoggedAndTheWorkerServesOn)
{
    RecordingSenderSink sink;
    MessageSenderPtr sender = Make(kThrow);
    ASSERT_TRUE(sender->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(WaitUntil([&] { return Journal::Instance().Deliveries().size() >= 1 && !sender->IsBusy(); }));
    ASSERT_TRUE(sender->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(Journal::Instance().WaitForDeliveries(2));
    ASSERT_TRUE(WaitUntil([&] { return !sender->IsBusy(); }));
    EXPECT_EQ(sink.Count("complete") + sink.Count("error"), 0u);
    std::string log = testsupport::ReadFileBytes(GetLogFilePath());
    EXPECT_NE(log.find("Unexpected error in sending thread: the connection broke"), std::string::npos);
}

TEST_F(MessageSenderTest, NullHostDeliveriesSucceedWithoutTheSender)
{
    RecordingSenderSink sink;
    MessageSenderPtr sender = Make(kFail);
    ASSERT_TRUE(sender->SendMessageAsync(&configuration_, "a@example.org",
                                         "x@nullhost.invalid, Y <y@NullHost.INVALID>", file_, &sink));
    ASSERT_TRUE(sink.WaitFor("complete", 1));
    EXPECT_TRUE(Journal::Instance().Deliveries().empty());

    struct Case {
        const char* recipients;
        bool skipped;
    };
    const Case cases[] = {
        {"a@nullhost.invalid", true},
        {"a@nullhost.invalid;b@nullhost.invalid", true},
        {"a@nullhost.invalid, real@example.org", false},
        {"a@nullhost.invalid.example.org", false},
        {"nullhost.invalid@example.org", false},
        {"a@sub.nullhost.invalid", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNullHostDelivery(c.recipients), c.skipped) << c.recipients;
}

void WaitUntilIdle(CMessageSender* sender)
{
    ASSERT_TRUE(WaitUntil([&] { return !sender->IsBusy(); }));
}

TEST_F(MessageSenderTest, TheFreeSenderIsTheIdleOneThatDeliveredLast)
{
    RecordingSenderSink sink;
    MessageSenderList list;
    ConfigureSenders(list, 2, kBlock);
    CMessageSender* a = GetFreeSender(list);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetFreeSender(list), a); // idle: no second sender is made
    ASSERT_TRUE(a->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(Journal::Instance().WaitForDeliveries(1));
    CMessageSender* b = GetFreeSender(list); // `a` is busy: a new sender in the empty slot
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b, a);
    EXPECT_EQ(GetFreeSender(list), b);
    EXPECT_EQ(CountBusySenders(list), 1);
    EXPECT_EQ(CountRunningSenders(list), 2);

    // `a` gives up without delivering; `b` delivers: the later slot wins.
    a->Cancel();
    WaitUntilIdle(a);
    Journal::Instance().OpenGate();
    ASSERT_TRUE(b->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(sink.WaitFor("complete", 1));
    WaitUntilIdle(b);
    EXPECT_EQ(GetFreeSender(list), b);

    // Of two that delivered, the more recent one.
    ASSERT_TRUE(a->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(sink.WaitFor("complete", 2));
    WaitUntilIdle(a);
    EXPECT_EQ(GetFreeSender(list), a);
    ASSERT_TRUE(b->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(sink.WaitFor("complete", 3));
    WaitUntilIdle(b);
    EXPECT_EQ(GetFreeSender(list), b);

    // Both busy and no empty slot: none.
    Journal::Instance().Clear();
    ASSERT_TRUE(a->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(b->SendMessageAsync(&configuration_, "a@example.org", "b@example.org", file_, &sink));
    ASSERT_TRUE(Journal::Instance().WaitForDeliveries(2));
    EXPECT_EQ(GetFreeSender(list), nullptr);
    Journal::Instance().OpenGate();
}

TEST_F(MessageSenderTest, ListsUseTheDefaultKindAndRegistryRefusesDuplicates)
{
    MessageSenderList list;
    ConfigureSenders(list, 2, "");
    EXPECT_EQ(list.GetMethod(), "NullMessageSender");
    EXPECT_EQ(list.GetSlotCount(), 2);

    auto& registry = MessageSenderRegistry::Instance();
    ClearLastErrorMessage();
    EXPECT_FALSE(registry.Register(kSucceed, [] { return MessageSenderPtr(new TestSender("other", Behaviour::Fail)); }));
    EXPECT_NE(GetLastErrorMessage().find("Invalid arguments"), std::string::npos);
    EXPECT_EQ(registry.Create(kSucceed)->GetName(), kSucceed); // the first factory stays
    EXPECT_FALSE(registry.Register("EmptyFactory", nullptr));
    EXPECT_FALSE(registry.IsRegistered("EmptyFactory"));
    ClearLastErrorMessage();
    EXPECT_EQ(registry.Create("NoSuchSender"), nullptr);
    EXPECT_NE(GetLastErrorMessage().find("Invalid arguments"), std::string::npos);
}

} // namespace
