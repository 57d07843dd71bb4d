// What the tests of the assembled engine share: a patient wait, a schedule on which no full cycle
// falls due (only the side threads work), an outgoing SMTP account aimed at a test server, a
// list with a job of a plain message sent through it, a count of the outbox, and a fixture with
// the engine assembled as the application assembles it and an SMTP server to send to.
#pragma once

#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "engine/TemplateRepository.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobManagerStore.h"
#include "mime/Message.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "senddaemon/SendDaemon.h"
#include "support/KilledChild.h"
#include "support/SmtpTestServer.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace enginetest {

// Waits until `condition` holds; false once the engine, which runs in this process, has worked
// for `patience` without it. The patience is counted in the process's own work (WorkClock): on a
// busy machine the engine's threads wait for a CPU, and that wait is no hang.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::seconds patience = std::chrono::seconds(30))
{
    const testsupport::WorkClock work(getpid());
    auto nextLook = std::chrono::steady_clock::now();
    while (!condition()) {
        // Looked at often enough to see the waits of a worker before it ends.
        if (std::chrono::steady_clock::now() >= nextLook) {
            if (work.Elapsed() > patience)
                return false;
            nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A check every 600 minutes that has just completed: no full cycle is due during a test.
inline void ScheduleNoFullCycle()
{
    SetSettingInt(1, Settings::Service::UsePeriod);
    SetSettingInt(600, Settings::Service::Period);
    SetSettingInt(static_cast<std::int32_t>(std::time(nullptr)), Settings::Service::LastCompleted);
}

// Adds an account that sends through the default SMTP sender to 127.0.0.1:`port`; "" on failure.
inline std::string AddSmtpAccount(SendDaemon::CSendDaemon& daemon, int port)
{
    std::string account;
    if (!daemon.AddAccount(account))
        return "";
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"SendMethod", "SmtpMessageSender3"}, {"HostName", "127.0.0.1"},
             {"Port", std::to_string(port)}, {"Timeout", "10"}}) {
        if (!daemon.SetAccountValue(account, key, value))
            return "";
    }
    return account;
}

// A new list named `name` that sends through `account`.
inline DataLayer::CMailingList AddSendingList(EngineRegistry& registry, const std::string& name,
                                              const std::string& account)
{
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName(name);
    list.SetOutgoingAccountIds(account);
    return list;
}

// A saved regular job for the list: a plain message named and titled `subject` from
// list@example.test to each recipient.
inline std::unique_ptr<JobDaemon::Job> AddJob(EngineRegistry& registry,
                                              const DataLayer::CMailingList& list,
                                              const std::string& subject,
                                              const std::vector<std::string>& recipients)
{
    CMessage message;
    message.SetSubject(subject);
    message.SetFrom("list@example.test");
    message.SetBody("Hello", false);
    const std::string uri = registry.GetTemplateRepository().SaveNewTemplate(message);
    std::unique_ptr<JobDaemon::Job> job =
        JobDaemon::GetJobManager(registry).CreateRegularJob(subject, uri);
    job->SetSourceListGuids(StringList(list.GetGuid(), " "));
    for (const std::string& email : recipients)
        job->AddRecipient(email, "", "", false);
    job->Save();
    return job;
}

// Messages still in the outgoing accounts' outbox folders (queue, in flight, priority).
inline std::size_t CountOutboxFiles(EngineRegistry& registry)
{
    auto& store = registry.GetStore<SendDaemonStore>(EngineStoreSlot::SendDaemon);
    std::vector<std::string> accounts;
    store.GetAccountIds(accounts);
    std::size_t count = 0;
    for (const std::string& account : accounts)
        store.ForEachQueuedMessageFile(account, [&](const std::filesystem::path&) { ++count; });
    return count;
}

// Recipients of the job store's jobs not sent yet.
inline int CountUnsentRecipients(EngineRegistry& registry)
{
    int unsent = 0;
    JobDaemon::GetJobManager(registry).ForEachJob(
        [&](JobDaemon::Job& job) { unsent += job.GetRecipientCount() - job.GetSentCount(); });
    return unsent;
}

// Every recipient of every job sent or given up, and nothing left in the outbox.
inline bool AllRecipientsDone(EngineRegistry& registry)
{
    bool done = true;
    JobDaemon::GetJobManager(registry).ForEachJob([&done](JobDaemon::Job& job) {
        done = done && job.GetSentCount() + job.GetFailedCount() == job.GetRecipientCount();
    });
    return done && CountOutboxFiles(registry) == 0;
}

// Every recipient of the job store sent and the outbox empty: once a cycle has ended, all it
// composed has reached the server (which stores a message before it answers).
inline bool NothingWaitsToBeSent(EngineRegistry& registry)
{
    return CountUnsentRecipients(registry) == 0 && CountOutboxFiles(registry) == 0;
}

// The process's engine, assembled as at the application's start, with no full cycle due and an
// SMTP server on loopback; at the end the engine stops and the stores close, as at its exit (the
// outbox's sender threads end with them). Skips where the server cannot run.
class AssembledEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = testsupport::SmtpTestServer::MissingReason();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        server_ = std::make_unique<testsupport::SmtpTestServer>();
        InstallEngine(registry_);
        ScheduleNoFullCycle();
    }
    void TearDown() override
    {
        if (!server_)
            return;
        GetEngine().StopAll(false);
        registry_.CloseStores();
    }
    // An outgoing account that sends to the server; "" on failure.
    std::string AddServerAccount()
    {
        return AddSmtpAccount(GetRegistrySendDaemon(registry_), server_->Port());
    }

    EngineRegistry& registry_ = EngineRegistry::Instance();
    std::unique_ptr<testsupport::SmtpTestServer> server_;
};

} // namespace enginetest
