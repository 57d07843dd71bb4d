#include "utility/process/ThreadCounter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// A thread that runs the steps it is given one at a time, so a test can interleave several
// registered threads exactly.
class Worker {
public:
    Worker() : thread_([this] { Loop(); }) {}
    ~Worker()
    {
        Run(nullptr);
        thread_.join();
    }

    // Runs the step on the worker and waits for it; an empty step ends the worker.
    void Run(std::function<void()> step)
    {
        std::unique_lock lock(mutex_);
        step_ = std::move(step);
        pending_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !pending_; });
    }

    std::string Number(CThreadCounter& counter)
    {
        std::string number = "none";
        Run([&] { counter.GetCurrentThreadNumber(number); });
        return number;
    }

private:
    void Loop()
    {
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return pending_; });
            bool stop = !step_;
            if (step_)
                step_();
            pending_ = false;
            changed_.notify_all();
            if (stop)
                return;
        }
    }

    std::mutex mutex_; // guards step_ and pending_
    std::condition_variable changed_;
    std::function<void()> step_;
    bool pending_ = false;
    std::thread thread_;
};

} // namespace

TEST(ThreadCounter, ReleasedNumbersAreReusedFirst)
{
    CThreadCounter counter;
    Worker workers[5];
    for (int i = 0; i < 3; ++i)
        workers[i].Run([&] { counter.RegisterCurrentThread(); });
    EXPECT_EQ(workers[0].Number(counter), "1");
    EXPECT_EQ(workers[1].Number(counter), "2");
    EXPECT_EQ(workers[2].Number(counter), "3");

    bool unregistered = false;
    workers[1].Run([&] { unregistered = counter.UnregisterCurrentThread(); });
    EXPECT_TRUE(unregistered);
    EXPECT_EQ(workers[1].Number(counter), "none");

    workers[3].Run([&] { counter.RegisterCurrentThread(); });
    workers[4].Run([&] { counter.RegisterCurrentThread(); });
    EXPECT_EQ(workers[3].Number(counter), "2");
    EXPECT_EQ(workers[4].Number(counter), "4");
}

TEST(ThreadCounter, NewNumbersFollowTheLargestInUse)
{
    CThreadCounter counter;
    Worker workers[4];
    for (auto& worker : workers)
        worker.Run([&] { counter.RegisterCurrentThread(); });
    // 1 and 3 stay in use; 2 and 4 are released, 2 last, so 2 is reused first, then 4.
    workers[3].Run([&] { counter.UnregisterCurrentThread(); });
    workers[1].Run([&] { counter.UnregisterCurrentThread(); });
    Worker later[3];
    for (auto& worker : later)
        worker.Run([&] { counter.RegisterCurrentThread(); });
    EXPECT_EQ(later[0].Number(counter), "2");
    EXPECT_EQ(later[1].Number(counter), "4");
    EXPECT_EQ(later[2].Number(counter), "5");
}

TEST(ThreadCounter, GapsAreNotFilledWithoutARelease)
{
    CThreadCounter counter;
    Worker workers[3];
    workers[0].Run([&] { counter.RegisterCurrentThread(); });
    workers[1].Run([&] { counter.RegisterCurrentThread(); });
    // Registering again replaces 2 by a new number without releasing 2: 1 and 3 are in use.
    workers[1].Run([&] { counter.RegisterCurrentThread(); });
    EXPECT_EQ(workers[1].Number(counter), "3");
    workers[2].Run([&] { counter.RegisterCurrentThread(); });
    EXPECT_EQ(workers[2].Number(counter), "4");
}

TEST(ThreadCounter, UnregisteredThreadHasNoNumber)
{
    CThreadCounter counter;
    std::string number = "unchanged";
    EXPECT_FALSE(counter.GetCurrentThreadNumber(number));
    EXPECT_EQ(number, "unchanged");
    EXPECT_FALSE(counter.UnregisterCurrentThread());
    EXPECT_EQ(&GetThreadCounter(), &GetThreadCounter()) << "one counter per process";
}
