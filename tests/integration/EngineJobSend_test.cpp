// The assembled engine delivers a job end to end on loopback: the job daemon thread gives the job
// its list's outgoing account and moves its recipients into the outbox, and the send thread hands
// them to a real SMTP server (aiosmtpd).
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "engine/TemplateRepository.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobManagerStore.h"
#include "mime/Message.h"
#include "senddaemon/SendDaemon.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <thread>

using testsupport::SmtpTestServer;

namespace {

bool WaitUntil(const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(EngineJobSend, TheRunningEngineDeliversAJobToEveryRecipient)
{
    std::string missing = SmtpTestServer::MissingReason();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    SmtpTestServer server;
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    // No full cycle is due: only the side threads work.
    SetSettingInt(1, Settings::Service::UsePeriod);
    SetSettingInt(600, Settings::Service::Period);
    SetSettingInt(static_cast<std::int32_t>(std::time(nullptr)), Settings::Service::LastCompleted);

    SendDaemon::CSendDaemon& daemon = GetRegistrySendDaemon(registry);
    std::string account;
    ASSERT_TRUE(daemon.AddAccount(account)) << GetLastErrorMessage();
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"SendMethod", "SmtpMessageSender3"}, {"HostName", "127.0.0.1"},
             {"Port", std::to_string(server.Port())}, {"Timeout", "10"}})
        ASSERT_TRUE(daemon.SetAccountValue(account, key, value)) << key;
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName("News");
    list.SetOutgoingAccountIds(account);

    CMessage message;
    message.SetSubject("Issue 1");
    message.SetFrom("list@example.test");
    message.SetBody("Hello", false);
    const std::string uri = registry.GetTemplateRepository().SaveNewTemplate(message);
    std::unique_ptr<JobDaemon::Job> job =
        JobDaemon::GetJobManager(registry).CreateRegularJob("Issue 1", uri);
    job->SetSourceListGuids(StringList(list.GetGuid(), " "));
    for (const char* email : {"ann@example.test", "bob@example.test"})
        job->AddRecipient(email, "", "", false);
    job->Save();

    Engine& engine = GetEngine();
    engine.Restart(false);
    EXPECT_TRUE(WaitUntil([&] { return server.Messages().size() == 2; }));
    engine.StopAll(false);
    EXPECT_FALSE(engine.IsAnyRunning());

    std::set<std::string> delivered;
    for (const auto& received : server.Messages()) {
        for (const std::string& to : received.recipients)
            delivered.insert(to);
        EXPECT_NE(received.content.find("Issue 1"), std::string::npos);
    }
    EXPECT_EQ(delivered, (std::set<std::string>{"ann@example.test", "bob@example.test"}));
    // As the application's exit does: the outbox's sender threads end with the stores.
    registry.CloseStores();
}

} // namespace
