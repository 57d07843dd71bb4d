// Mail no list acted on, forwarded end to end in the assembled engine on loopback: a message with
// a "CC" naming a colleague and the list's own address lies in the list's POP3 mailbox on a real
// Dovecot, a full cycle downloads it, no rule acts, and the copy reaches a real SMTP server
// (aiosmtpd) for the forward address alone, sent from the list's address. Mailed back into the
// mailbox (as a forward address that passes mail on to the list would), the copy is caught by
// the list's loop guard and goes nowhere: the next cycle forwards nothing.
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "engine/ServerStatus.h"
#include "enginethreads/EngineAssembly.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobManagerStore.h"
#include "receivedaemon/IncomingMailManager.h"
#include "receivedaemon/PopAccountBase.h"
#include "utility/log/LogFile.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "EngineTestSupport.h"
#include "PopTestSupport.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

std::string ReadLog()
{
    return testsupport::ReadFileBytes(GetLogFilePath());
}

// Counts the cycles that ended without an error.
class CycleCount : public IServerStatusSink {
public:
    void OnServerStatus(int code, int /*value*/) override
    {
        if (code == static_cast<int>(ServerStatus::CycleDone))
            ++done;
    }
    std::atomic<int> done{0};
};

// Whether the message text has a header line of the field (case ignored).
bool HasField(const std::string& text, const std::string& field)
{
    std::string header = "\n" + text.substr(0, text.find("\r\n\r\n"));
    std::string key = "\n" + field + ":";
    for (std::string* part : {&header, &key})
        for (char& c : *part)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return header.find(key) != std::string::npos;
}

class UnhandledMailForward : public poptest::DovecotTest {};

TEST_F(UnhandledMailForward, ACopyGoesToTheForwardAddressOnceAndNeverComesRound)
{
    std::string missing = testsupport::SmtpTestServer::MissingReason();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    testsupport::SmtpServerOptions plain;
    plain.startTls = false;
    testsupport::SmtpTestServer smtp(plain);
    TrimLogFile(0);
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);

    const std::string outgoing =
        enginetest::AddSmtpAccount(GetRegistrySendDaemon(registry), smtp.Port());
    ASSERT_FALSE(outgoing.empty()) << GetLastErrorMessage();
    // Mode 4 alone: forward what no list acted on, keep nothing on the server.
    std::unique_ptr<ReceiveDaemon::Account> incoming =
        poptest::SaveAccount(GetIncomingMailManager(registry).GetAccountMapper(), "Sales", user_,
                             ReceiveDaemon::Account::ForwardUnrecognised);
    incoming->SetForwardAddressList("Boss <boss@example.org>");
    incoming->Save();
    const std::string listAddress = user_ + "@example.test";
    DataLayer::CMailingList list = enginetest::AddSendingList(registry, "Sales", outgoing);
    list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindMailingList);
    list.SetIntField(DataLayer::ListColumn::enabled, 1);
    list.SetIntField(DataLayer::ListColumn::loopDetection, 1);
    list.SetIncomingAccountId(dynamic_cast<ReceiveDaemon::PopAccountBase&>(*incoming).GetId());

    server_->Deliver(user_, "From: Ann <ann@example.org>\r\nTo: " + listAddress +
                                "\r\nCC: Bob <bob@example.org>, " + listAddress +
                                "\r\nSubject: A question\r\nMessage-ID: <q1@example.org>\r\n\r\n"
                                "Who can help?\r\n");
    auto cycles = std::make_shared<CycleCount>();
    std::shared_ptr<IServerStatusSink> previousSink = SetServerStatusSink(cycles);
    SetSettingInt(1, Settings::Service::UsePeriod);
    SetSettingInt(600, Settings::Service::Period);
    SetSettingInt(0, Settings::Service::LastCompleted);
    Engine& engine = GetEngine();
    engine.Restart(false);
    EXPECT_TRUE(enginetest::WaitUntil([&] { return cycles->done >= 1 && !smtp.Messages().empty(); }))
        << ReadLog();
    // All the cycle composed has gone out: a wrong second copy would be among what arrived.
    EXPECT_TRUE(enginetest::WaitUntil([&] { return enginetest::NothingWaitsToBeSent(registry); }))
        << ReadLog();

    std::vector<testsupport::ReceivedSmtpMessage> sent = smtp.Messages();
    ASSERT_EQ(sent.size(), 1u) << ReadLog();
    EXPECT_THAT(sent[0].recipients, ElementsAre("boss@example.org"));
    EXPECT_EQ(sent[0].from, listAddress) << "bounces of the copy come back to the list";
    EXPECT_THAT(sent[0].content, HasSubstr("Who can help?"));
    EXPECT_FALSE(HasField(sent[0].content, "CC")) << sent[0].content;
    EXPECT_THAT(server_->Messages(user_), IsEmpty());

    // The copy comes back to the list's mailbox, with the loop mark the sending side gave it.
    ASSERT_TRUE(HasField(sent[0].content, "X-Loop")) << sent[0].content;
    server_->Deliver(user_, sent[0].content);
    engine.RunNow(false);
    EXPECT_TRUE(enginetest::WaitUntil([&] {
        return cycles->done >= 2 && enginetest::NothingWaitsToBeSent(registry);
    })) << ReadLog();
    engine.StopAll(false);
    SetServerStatusSink(previousSink);

    EXPECT_EQ(smtp.Messages().size(), 1u) << ReadLog();
    EXPECT_THAT(server_->Messages(user_), IsEmpty()) << "processed and removed";
    // Nothing of the second cycle waits to be sent either.
    EXPECT_EQ(enginetest::CountUnsentRecipients(registry), 0);
    const std::string log = ReadLog();
    EXPECT_THAT(log, HasSubstr("Message ignored by \"Sales\": loop detected."));
    EXPECT_THAT(log, HasSubstr("it came back in a loop."));

    incoming.reset();
    registry.CloseStores();
}

} // namespace
