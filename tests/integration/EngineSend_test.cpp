// The assembled engine end to end on loopback: the engine threads started as the application
// starts them send what waits in an outgoing account to a real SMTP server (aiosmtpd), book the
// list's action log, and stop promptly.
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "engine/RunFlags.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "senddaemon/SendDaemon.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/text/VariablePlaceholder.h"

#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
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

TEST(EngineSend, TheRunningEngineSendsQueuedMailAndBooksItToTheList)
{
    std::string missing = SmtpTestServer::MissingReason();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    SmtpTestServer server;
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    EXPECT_EQ(GetVariablePlaceholderDelimiters(), std::make_pair(std::string("$("), std::string(")")));
    // No full cycle is due: only the send thread works.
    SetSettingInt(1, Settings::Service::UsePeriod);
    SetSettingInt(600, Settings::Service::Period);
    SetSettingInt(static_cast<std::int32_t>(std::time(nullptr)), Settings::Service::LastCompleted);

    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName("News");
    SendDaemon::CSendDaemon& daemon = GetRegistrySendDaemon(registry);
    std::string account;
    ASSERT_TRUE(daemon.AddAccount(account)) << GetLastErrorMessage();
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"SendMethod", "SmtpMessageSender3"}, {"HostName", "127.0.0.1"},
             {"Port", std::to_string(server.Port())}, {"Timeout", "10"}})
        ASSERT_TRUE(daemon.SetAccountValue(account, key, value)) << key;
    for (const char* to : {"ann@example.test", "bob@example.test"})
        ASSERT_TRUE(daemon.QueueMessage(account, std::string("From: list@example.test\nTo: ") + to +
                                                     "\nSubject: News\nX-Zqk-Origin-List-Id: " +
                                                     list.GetGuid() +
                                                     "\nX-Zqk-Source-Hint: Weekly\n\nBody\n"));

    Engine& engine = GetEngine();
    EXPECT_TRUE(EngineExists());
    engine.Restart(false);
    EXPECT_TRUE(WaitUntil([&] { return list.GetActions().GetCount() == 2; }));
    EXPECT_EQ(server.Messages().size(), 2u);
    engine.StopAll(false);
    EXPECT_FALSE(engine.IsAnyRunning());
    EXPECT_FALSE(IsStopRequested());

    DataLayer::CActions actions = list.GetActions();
    std::set<std::string> booked;
    for (int i = 0; i < actions.GetCount(); ++i) {
        EXPECT_EQ(actions.GetAt(i).GetType(), DataLayer::CAction::typeSend);
        EXPECT_EQ(actions.GetAt(i).GetSource(), "Weekly");
        booked.insert(actions.GetAt(i).GetEmail());
    }
    EXPECT_EQ(booked, (std::set<std::string>{"ann@example.test", "bob@example.test"}));
    // As the application's exit does: the outbox's sender threads end with the stores.
    registry.CloseStores();
}

} // namespace
