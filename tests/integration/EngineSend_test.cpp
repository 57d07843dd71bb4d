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

#include "EngineTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

class EngineSend : public enginetest::AssembledEngineTest {};

// No full cycle is due: only the send thread works.
TEST_F(EngineSend, TheRunningEngineSendsQueuedMailAndBooksItToTheList)
{
    EXPECT_EQ(GetVariablePlaceholderDelimiters(), std::make_pair(std::string("$("), std::string(")")));
    DataLayer::CMailingLists& lists = registry_.GetMailingLists();
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName("News");
    SendDaemon::CSendDaemon& daemon = GetRegistrySendDaemon(registry_);
    const std::string account = AddServerAccount();
    ASSERT_FALSE(account.empty()) << GetLastErrorMessage();
    for (const char* to : {"ann@example.test", "bob@example.test"})
        ASSERT_TRUE(daemon.QueueMessage(account, std::string("From: list@example.test\nTo: ") + to +
                                                     "\nSubject: News\nX-Zqk-Origin-List-Id: " +
                                                     list.GetGuid() +
                                                     "\nX-Zqk-Source-Hint: Weekly\n\nBody\n"));

    Engine& engine = GetEngine();
    EXPECT_TRUE(EngineExists());
    engine.Restart(false);
    EXPECT_TRUE(enginetest::WaitUntil([&] { return list.GetActions().GetCount() == 2; }));
    EXPECT_EQ(server_->Messages().size(), 2u);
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
}

} // namespace
