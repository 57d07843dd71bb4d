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
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <thread>

namespace {

class EngineJobSend : public enginetest::AssembledEngineTest {};

// No full cycle is due: only the side threads work.
TEST_F(EngineJobSend, TheRunningEngineDeliversAJobToEveryRecipient)
{
    const std::string account = AddServerAccount();
    ASSERT_FALSE(account.empty()) << GetLastErrorMessage();
    enginetest::AddJob(registry_, enginetest::AddSendingList(registry_, "News", account), "Issue 1",
                       {"ann@example.test", "bob@example.test"});

    Engine& engine = GetEngine();
    engine.Restart(false);
    EXPECT_TRUE(enginetest::WaitUntil([&] { return server_->Messages().size() == 2; }));
    engine.StopAll(false);
    EXPECT_FALSE(engine.IsAnyRunning());

    std::set<std::string> delivered;
    for (const auto& received : server_->Messages()) {
        for (const std::string& to : received.recipients)
            delivered.insert(to);
        EXPECT_NE(received.content.find("Issue 1"), std::string::npos);
    }
    EXPECT_EQ(delivered, (std::set<std::string>{"ann@example.test", "bob@example.test"}));
}

} // namespace
