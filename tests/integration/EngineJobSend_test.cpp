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

#include "EngineTestSupport.h"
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

TEST(EngineJobSend, TheRunningEngineDeliversAJobToEveryRecipient)
{
    std::string missing = SmtpTestServer::MissingReason();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    SmtpTestServer server;
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    // No full cycle is due: only the side threads work.
    enginetest::ScheduleNoFullCycle();

    SendDaemon::CSendDaemon& daemon = GetRegistrySendDaemon(registry);
    const std::string account = enginetest::AddSmtpAccount(daemon, server.Port());
    ASSERT_FALSE(account.empty()) << GetLastErrorMessage();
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
    EXPECT_TRUE(enginetest::WaitUntil([&] { return server.Messages().size() == 2; }));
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
