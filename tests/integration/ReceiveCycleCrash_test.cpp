// Crash safety of the receiving side, end to end: a few hundred subscription requests from
// distinct senders lie in a list's POP3 mailbox on a real Dovecot; the assembled engine runs full
// mail cycles (download, the list's built-in add-lead rules with double opt-in, removal from the
// server) and sends the confirmations to a real SMTP server (aiosmtpd), while its process is
// killed with SIGKILL at random moments of each stage and started again on the same data folder,
// until the mailbox is empty and nothing waits to be sent. Every requester must end as one
// inactive member with a confirmation, no request may leave the server before its member is
// stored, and no confirmation may go twice beyond what a kill can honestly repeat.
//
// Each run of the engine is a forked child: the engine registry is a process singleton, and a
// kill -9 of a real process is what leaves the files as a crash does.
#include "datalayer/CMailingList.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "engine/ServerStatus.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobManagerStore.h"
#include "receivedaemon/IncomingMailManager.h"
#include "utility/log/LogFile.h"
#include "utility/runtime/LastError.h"

#include "EngineTestSupport.h"
#include "OptInListSupport.h"
#include "PopTestSupport.h"
#include "support/KilledChild.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

constexpr int RequestCount = 240;
// What a kill can honestly repeat, and so the bound on confirmations sent twice:
// - The outgoing account's senders: one connection (the default), one message at a time on it,
//   the next taken only once the last one's result is booked. A kill repeats at most the one
//   message on the wire or accepted but not yet booked.
// - Processing takes one request at a time and stores its work in order: the confirmation in the
//   job store, then the member, then the request's processed flag in the inbox. Killed after the
//   confirmation but before the member, the request is processed again at the next start and
//   composes a second confirmation; killed after the member, it meets the rules as a member
//   already and gets none. Killed before the confirmation, nothing of it was stored.
// - Download and removal send nothing.
// So each kill adds at most Connections + 1.
constexpr int Connections = 1;
constexpr int RepeatsPerKill = Connections + 1;
// Nothing moves for this long of the engine's work (WorkClock: a busy machine that keeps it
// waiting for a CPU does not count): the cycle is stuck. A request takes milliseconds, but the
// removal of every request shows only when it ends, and waits for the disk at each message: on
// a machine whose disk other builds kept busy that one step alone has taken two and a half
// minutes.
constexpr auto StallLimit = 600s;

std::string RequesterAddress(int index)
{
    char address[40];
    std::snprintf(address, sizeof address, "req%03d@example.org", index);
    return address;
}

// What the engine children report, read by the test to aim its kills; in memory shared with the
// children, mapped before the first fork.
struct CycleProgress {
    // The last stage status the current child posted; -1 once its engine is assembled, 0 before.
    std::atomic<int> stage{0};
    std::atomic<int> cyclesDone{0}; // full cycles the current child ended
    std::atomic<int> received{0};   // messages downloaded (reported before storing), all children
    std::atomic<int> processed{0};  // messages the rules went over, all children
    // Sightings of requests gone from the server while their sender was no member, all children.
    std::atomic<int> deletedUnstored{0};
    // The cycle's status posts (its stages, and messages received, sent and deleted), all
    // children: with `processed`, the signs that a cycle gets on, however slowly.
    std::atomic<int> motion{0};
};

int Motion(const CycleProgress& progress)
{
    return progress.motion + progress.processed;
}

CycleProgress& SharedProgress()
{
    static CycleProgress* progress = [] {
        void* memory = mmap(nullptr, sizeof(CycleProgress), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::runtime_error("no shared memory");
        return new (memory) CycleProgress;
    }();
    return *progress;
}

// The list's mailbox on the server, and the name of each request in it (by requester index).
struct Mailbox {
    testsupport::DovecotServer* server = nullptr;
    std::string user;
    std::vector<std::string> requestNames;
};

// In an engine child: passes the stages and counts to the shared progress, and at each stage's
// start and after each removal from the server checks that every request gone from it has its
// member stored.
class ProgressSink : public IServerStatusSink {
public:
    ProgressSink(CycleProgress& progress, const Mailbox& mailbox, DataLayer::CMailingList list)
        : progress_(progress), mailbox_(mailbox), list_(std::move(list))
    {
    }

    void OnServerStatus(int code, int value) override
    {
        const auto status = static_cast<ServerStatus>(code);
        if (status != ServerStatus::Idle && status != ServerStatus::Paused &&
            status != ServerStatus::Stopped)
            ++progress_.motion;
        switch (status) {
        case ServerStatus::MessageReceived:
            ++progress_.received;
            break;
        case ServerStatus::Downloading:
        case ServerStatus::Processing:
        case ServerStatus::FollowingUp:
        case ServerStatus::Removing:
            progress_.stage = code;
            progress_.deletedUnstored += CountDeletedUnstored();
            break;
        case ServerStatus::CycleDone:
        case ServerStatus::CycleFailed:
            progress_.stage = code;
            ++progress_.cyclesDone;
            break;
        case ServerStatus::MessagesDeleted:
            if (value > 0)
                progress_.deletedUnstored += CountDeletedUnstored();
            break;
        default:
            break;
        }
    }

private:
    // Deletions take effect when a POP3 session logs out: at the end of a download or a removal,
    // each followed by one of the moments of the check.
    int CountDeletedUnstored()
    {
        const std::vector<std::string> names = mailbox_.server->MessageNames(mailbox_.user);
        const std::set<std::string> onServer(names.begin(), names.end());
        MemberDaemon::MemberRecordCollection members = list_.GetMembers();
        int unstored = 0;
        for (int index = 0; index < RequestCount; ++index) {
            if (onServer.count(mailbox_.requestNames[index]) == 0 &&
                !members.ContainsEmail(RequesterAddress(index))) {
                if (++unstored <= 3)
                    std::fprintf(stderr, "%s left the server without its member\n",
                                 RequesterAddress(index).c_str());
            }
        }
        return unstored;
    }

    CycleProgress& progress_;
    const Mailbox& mailbox_;
    DataLayer::CMailingList list_;
};

// A full cycle is due at once, the next one only in ten hours.
void ScheduleFullCycleNow()
{
    SetSettingInt(1, Settings::Service::UsePeriod);
    SetSettingInt(600, Settings::Service::Period);
    SetSettingInt(0, Settings::Service::LastCompleted);
}

// In a child: the outgoing account, the incoming account on the mailbox and the list with its
// add-lead rules and double opt-in, as the list's page applies them; exits 0 once all is stored.
int CreateList(const Mailbox& mailbox, int smtpPort)
{
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    enginetest::ScheduleNoFullCycle();
    const std::string outgoing =
        enginetest::AddSmtpAccount(GetRegistrySendDaemon(registry), smtpPort);
    if (outgoing.empty())
        return 1;
    std::optional<optintest::OptInList> optIn =
        optintest::AddOptInList(registry, mailbox.user, outgoing);
    if (!optIn)
        std::fprintf(stderr, "no rules: %s\n", GetLastErrorMessage().c_str());
    else
        optIn->incoming.reset();
    registry.CloseStores();
    return optIn ? 0 : 2;
}

// The engine as the application starts it, on the data folder the earlier runs left, with a full
// cycle due.
void StartEngine(CycleProgress& progress, const Mailbox& mailbox)
{
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    progress.stage = -1;
    SetServerStatusSink(
        std::make_shared<ProgressSink>(progress, mailbox, registry.GetMailingLists().GetAt(0)));
    GetIncomingMailManager(registry).MessageProcessed.connect(
        [&progress](std::int64_t, const std::vector<std::string>&, const std::string&) {
            ++progress.processed;
        });
    ScheduleFullCycleNow();
    GetEngine().Restart(false);
}

// In the last child: full cycles until the mailbox is empty, the job store holds no unsent
// recipient and the outbox is empty. 0 when done; 1 when stuck (nothing changed for StallLimit).
int RunUntilDone(CycleProgress& progress, const Mailbox& mailbox)
{
    EngineRegistry& registry = EngineRegistry::Instance();
    StartEngine(progress, mailbox);
    using Snapshot = std::tuple<std::size_t, int, std::size_t, int>;
    Snapshot last{};
    auto sinceChange = std::make_unique<testsupport::WorkClock>(getpid());
    bool done = false;
    while (!done && sinceChange->Elapsed() < StallLimit) {
        std::this_thread::sleep_for(200ms);
        // The stage first: a cycle that ends after it is read does not count as ended.
        const int stage = progress.stage;
        const std::size_t onServer = mailbox.server->MessageNames(mailbox.user).size();
        const Snapshot now{onServer, enginetest::CountUnsentRecipients(registry),
                           enginetest::CountOutboxFiles(registry), Motion(progress)};
        done = progress.cyclesDone > 0 && std::get<0>(now) == 0 && std::get<1>(now) == 0 &&
               std::get<2>(now) == 0;
        if (now != last) {
            last = now;
            sinceChange = std::make_unique<testsupport::WorkClock>(getpid());
        }
        // A cycle ended with requests still on the server: the next one is due at once.
        if (onServer > 0 && (stage == static_cast<int>(ServerStatus::CycleDone) ||
                             stage == static_cast<int>(ServerStatus::CycleFailed))) {
            progress.stage = 0;
            GetEngine().RunNow(false);
        }
    }
    GetEngine().StopAll(false);
    registry.CloseStores();
    if (!done)
        std::fprintf(stderr, "stuck: %zu requests on the server, %d unsent, %zu in the outbox\n",
                     std::get<0>(last), std::get<1>(last), std::get<2>(last));
    return done ? 0 : 1;
}

// The place of a stage status in a cycle; 0 before the first.
int StageOrder(int status)
{
    switch (static_cast<ServerStatus>(status)) {
    case ServerStatus::Downloading:
        return 1;
    case ServerStatus::Processing:
        return 2;
    case ServerStatus::FollowingUp:
        return 3;
    case ServerStatus::Removing:
        return 4;
    case ServerStatus::CycleDone:
    case ServerStatus::CycleFailed:
        return 5;
    default:
        return 0;
    }
}
int StageOrder(ServerStatus status)
{
    return StageOrder(static_cast<int>(status));
}

// Where a kill is aimed.
enum class Moment { StartUp, Download, Processing, Removal, Sending };

const char* MomentName(Moment moment)
{
    switch (moment) {
    case Moment::StartUp:
        return "start-up";
    case Moment::Download:
        return "download";
    case Moment::Processing:
        return "processing";
    case Moment::Removal:
        return "removal";
    case Moment::Sending:
        return "sending";
    }
    return "?";
}

// Two kills hit the start-up (reopening the stores, the first download), the others each stage
// of a cycle in turn, processing (where one message's work spans several stores) three times.
const std::vector<Moment> KillPlan{Moment::StartUp,    Moment::Download,   Moment::StartUp,
                                   Moment::Processing, Moment::Processing, Moment::Processing,
                                   Moment::Removal,    Moment::Sending};

class ReceiveCycleCrash : public poptest::DovecotTest {
protected:
    // Waits until `reached`, or until `over` says the moment can no longer come (the kill then
    // lands at once); "" then, else why not: the child died, or nothing moved for StallLimit.
    std::string WaitFor(pid_t child, const std::function<bool()>& reached,
                        const std::function<bool()>& over, const std::function<int()>& measure)
    {
        testsupport::StallWatch stall(child, StallLimit, measure());
        while (!reached() && !over()) {
            if (waitpid(child, nullptr, WNOHANG) == child)
                return "the engine child ended on its own";
            std::this_thread::sleep_for(1ms);
            if (stall.Stalled(measure()))
                return "nothing moved for " + std::to_string(StallLimit.count()) +
                       " s of the engine's work";
        }
        return "";
    }

    // Waits for the moment of the kill, then a random while more of the engine's work (the
    // counts move at one step of each message, the kill must hit all of them; a removal takes a
    // few hundred milliseconds); "" when it came.
    std::string AimKill(Moment moment, pid_t child, testsupport::SmtpTestServer& smtp)
    {
        std::string failure = WaitForMoment(moment, child, smtp);
        if (failure.empty() && moment != Moment::StartUp)
            failure = LetWork(child, moment == Moment::Removal ? 400'000 : 40'000);
        return failure;
    }

    // Waits for a random while of up to `most` microseconds of the child's own work
    // (WorkClock); "" unless the child ended meanwhile.
    std::string LetWork(pid_t child, int most)
    {
        int status = 0;
        if (testsupport::WaitForWork(child, testsupport::WorkClock(child),
                                     std::chrono::microseconds(Pick(0, most)), status))
            return "the engine child ended on its own";
        return "";
    }

    std::string WaitForMoment(Moment moment, pid_t child, testsupport::SmtpTestServer& smtp)
    {
        CycleProgress& progress = SharedProgress();
        auto stageIsAfter = [&progress](ServerStatus stage) {
            return progress.cyclesDone > 0 || StageOrder(progress.stage) > StageOrder(stage);
        };
        switch (moment) {
        case Moment::StartUp:
            // Mostly while the stores open and the threads start, else early in the download.
            return LetWork(child, 60'000);
        case Moment::Download: {
            const int target = Pick(RequestCount / 5, RequestCount / 2);
            return WaitFor(
                child, [&] { return progress.received >= target; },
                [&] { return stageIsAfter(ServerStatus::Downloading); },
                [&] { return Motion(progress); });
        }
        case Moment::Processing: {
            const int target = progress.processed + Pick(3, RequestCount / 5);
            return WaitFor(
                child, [&] { return progress.processed >= target; },
                [&] { return stageIsAfter(ServerStatus::Processing); },
                [&] { return Motion(progress); });
        }
        case Moment::Removal:
            return WaitFor(
                child, [&] { return progress.stage == static_cast<int>(ServerStatus::Removing); },
                [&] { return progress.cyclesDone > 0; }, [&] { return Motion(progress); });
        case Moment::Sending: {
            const int target = smtp.CountMessages() + Pick(2, RequestCount / 4);
            return WaitFor(
                child, [&] { return smtp.CountMessages() >= target; },
                [&] { return smtp.CountMessages() >= RequestCount; },
                [&] { return smtp.CountMessages() + Motion(progress); });
        }
        }
        return "";
    }

    int Pick(int least, int most)
    {
        return std::uniform_int_distribution<int>(least, std::max(least, most))(random_);
    }

    std::mt19937 random_{std::random_device{}()};
};

TEST_F(ReceiveCycleCrash, EveryRequestBecomesOneMemberWithAConfirmationAcrossKills)
{
    const std::string missing = testsupport::SmtpTestServer::MissingReason();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // Plain SMTP: the process trusts Dovecot's CA, not the SMTP server's.
    testsupport::SmtpServerOptions plain;
    plain.startTls = false;
    testsupport::SmtpTestServer smtp(plain);
    Mailbox mailbox{server_, user_, {}};
    const std::string to = "To: " + user_ + "@example.test\r\n";
    for (int index = 0; index < RequestCount; ++index) {
        const std::string from = RequesterAddress(index);
        mailbox.requestNames.push_back(
            server_->Deliver(user_, "From: Requester " + std::to_string(index) + " <" + from +
                                        ">\r\n" + to + "Subject: subscribe\r\nMessage-ID: <" +
                                        from + ">\r\n\r\nPlease add me.\r\n"));
    }
    const int port = smtp.Port();
    ASSERT_EQ(testsupport::RunInChild([&] { return CreateList(mailbox, port); }), 0);

    const unsigned seed = std::random_device()();
    random_.seed(seed);
    std::cout << "[ receive crash ] seed " << seed << std::endl;
    CycleProgress& progress = SharedProgress();
    int kills = 0;
    for (const Moment moment : KillPlan) {
        progress.stage = 0;
        progress.cyclesDone = 0;
        pid_t child = testsupport::StartChild([&] {
            StartEngine(progress, mailbox);
            for (;;)
                std::this_thread::sleep_for(1s);
        });
        ASSERT_GT(child, 0);
        const std::string failure = AimKill(moment, child, smtp);
        const int stage = progress.stage;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_EQ(failure, "") << "aiming at " << MomentName(moment) << " after " << kills
                               << " kills";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the engine child ended on its own before the kill at " << MomentName(moment);
        ++kills;
        std::cout << "[ receive crash ] kill " << kills << " aimed at " << MomentName(moment)
                  << ": stage " << stage << ", " << progress.received << " downloaded, "
                  << progress.processed << " processed, " << smtp.CountMessages() << " sent, "
                  << server_->MessageNames(user_).size() << " on the server" << std::endl;
    }
    ASSERT_EQ(testsupport::RunInChild([&] { return RunUntilDone(progress, mailbox); }), 0)
        << "the cycles did not empty the mailbox and the job store after the last restart\n"
        << testsupport::ReadFileBytes(GetLogFilePath());

    // What the kills left, as the application would find it at its next start.
    EngineRegistry& registry = EngineRegistry::Instance();
    InstallEngine(registry);
    DataLayer::CMailingList list = registry.GetMailingLists().GetAt(0);
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    std::map<std::string, int> stored;
    std::vector<std::string> active;
    for (std::int32_t id : members.GetIds()) {
        std::unique_ptr<MemberDaemon::MemberRecord> member = members.Load(id);
        ASSERT_NE(member, nullptr);
        ++stored[member->GetEmail()];
        if (member->IsActive())
            active.push_back(member->GetEmail());
    }
    std::map<std::string, int> confirmations;
    for (const testsupport::ReceivedSmtpMessage& message : smtp.Messages()) {
        for (const std::string& recipient : message.recipients)
            ++confirmations[recipient];
    }
    int missingMembers = 0;
    int twiceStored = 0;
    std::vector<std::string> unanswered;
    int answeredTwice = 0;
    int duplicates = 0;
    for (int index = 0; index < RequestCount; ++index) {
        const std::string address = RequesterAddress(index);
        missingMembers += stored.count(address) == 0 ? 1 : 0;
        twiceStored += stored[address] > 1 ? 1 : 0;
        const int answers = confirmations[address];
        if (answers == 0)
            unanswered.push_back(address);
        answeredTwice += answers > 1 ? 1 : 0;
        duplicates += std::max(answers - 1, 0);
    }
    std::cout << "[ receive crash ] " << kills << " kills: " << answeredTwice
              << " requesters confirmed more than once (" << duplicates << " extra), "
              << unanswered.size() << " unanswered, " << missingMembers << " without a member"
              << std::endl;
    RecordProperty("kills", kills);
    RecordProperty("confirmedTwice", answeredTwice);

    EXPECT_EQ(missingMembers, 0);
    EXPECT_EQ(twiceStored, 0);
    EXPECT_EQ(members.Count(), RequestCount) << "members nobody asked for";
    EXPECT_THAT(active, IsEmpty()) << "double opt-in leaves every new member inactive";
    EXPECT_EQ(progress.deletedUnstored, 0) << "requests left the server before their member";
    EXPECT_TRUE(server_->MessageNames(user_).empty());
    EXPECT_THAT(unanswered, IsEmpty());
    EXPECT_EQ(confirmations.size(), static_cast<std::size_t>(RequestCount))
        << "confirmations to addresses that asked for none";
    EXPECT_EQ(enginetest::CountUnsentRecipients(registry), 0);
    // No stage failed on what a kill left.
    EXPECT_THAT(testsupport::ReadFileBytes(GetLogFilePath()), Not(HasSubstr("[FATAL]")));
    // Only what was on the wire or composed but not booked at a kill goes twice (see
    // RepeatsPerKill).
    EXPECT_LE(duplicates, kills * RepeatsPerKill);
    registry.CloseStores();
}

} // namespace
