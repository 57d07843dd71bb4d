// The engine keeps sending while another process keeps its core busy. Its threads run at the
// lowest priority of the normal class: they give way to the busy process but still get their
// share of the core, where a class that runs only on an idle core would send nothing at all.
//
// The test process pins itself to one core before it starts the engine (so every engine thread
// runs there); once the engine sends, it forks a child that spins on the same core, and more
// messages must arrive while the child spins. The patience is only a ceiling.
#include "utility/runtime/LastError.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Enough that the job is still sending when the busy process starts.
constexpr int RecipientCount = 60;
constexpr int ArrivalsWhileBusy = 3;

// Pins the calling thread (and the threads and processes it starts later) to its first allowed
// core; the mask it had is given back at the end of the scope.
class PinnedToOneCore {
public:
    PinnedToOneCore()
    {
        CPU_ZERO(&saved_);
        if (sched_getaffinity(0, sizeof saved_, &saved_) != 0)
            return;
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (!CPU_ISSET(core, &saved_))
                continue;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(core, &one);
            pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
            return;
        }
    }
    ~PinnedToOneCore()
    {
        if (pinned_)
            sched_setaffinity(0, sizeof saved_, &saved_);
    }
    PinnedToOneCore(const PinnedToOneCore&) = delete;
    PinnedToOneCore& operator=(const PinnedToOneCore&) = delete;

    bool IsPinned() const { return pinned_; }

private:
    cpu_set_t saved_;
    bool pinned_ = false;
};

// A child process that spins at normal priority until it is killed.
class BusyProcess {
public:
    BusyProcess() : child_(fork())
    {
        if (child_ == 0) {
            std::atomic<unsigned long> spins{0};
            for (;;)
                spins.fetch_add(1, std::memory_order_relaxed);
        }
    }
    ~BusyProcess() { Stop(); }
    BusyProcess(const BusyProcess&) = delete;
    BusyProcess& operator=(const BusyProcess&) = delete;

    bool IsRunning() const { return child_ > 0 && waitpid(child_, nullptr, WNOHANG) == 0; }
    void Stop()
    {
        if (child_ <= 0)
            return;
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    pid_t child_;
};

// Waits until `condition` holds, at most `bound` of wall time: the engine's share of the busy
// core is what the window measures, so the time it waits for the core counts here.
bool HoldsWithin(const std::function<bool()>& condition, std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class EngineBusyCore : public enginetest::AssembledEngineTest {};

TEST_F(EngineBusyCore, MessagesArriveWhileAnotherProcessKeepsTheCoreBusy)
{
    const std::string account = AddServerAccount();
    ASSERT_FALSE(account.empty()) << GetLastErrorMessage();
    std::vector<std::string> recipients;
    for (int index = 0; index < RecipientCount; ++index)
        recipients.push_back("member" + std::to_string(index) + "@example.test");
    enginetest::AddJob(registry_, enginetest::AddSendingList(registry_, "News", account), "Issue 3",
                       recipients);

    PinnedToOneCore pinned;
    ASSERT_TRUE(pinned.IsPinned());
    GetEngine().Restart(false);
    // The busy process starts once the engine has started sending, so that the window holds
    // sending alone, not the engine's start.
    ASSERT_TRUE(enginetest::WaitUntil([&] { return server_->CountMessages() > 0; }, 120s));
    BusyProcess busy;
    ASSERT_TRUE(busy.IsRunning());
    const int before = server_->CountMessages();
    const bool arrived =
        HoldsWithin([&] { return server_->CountMessages() >= before + ArrivalsWhileBusy; }, 180s);
    const bool busyThroughout = busy.IsRunning();
    const int during = server_->CountMessages() - before;
    busy.Stop();
    GetEngine().StopAll(false);

    ASSERT_LT(before + ArrivalsWhileBusy, RecipientCount) << "the job ended before the window";
    EXPECT_TRUE(busyThroughout) << "the busy process ended early";
    EXPECT_TRUE(arrived) << during << " of at least " << ArrivalsWhileBusy
                         << " messages arrived while the core was busy";
}

} // namespace
