#include "controls/DeferredCallQueue.h"
#include "controls/DeferredCallTimer.h"

#include "QtTestApplication.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

TEST(DeferredCallQueue, CallsRunInTheOrderTheyEnteredFromEveryThread)
{
    DeferredCallQueue queue;
    std::mutex orderMutex;
    int nextNumber = 0;
    std::vector<int> ran;
    auto post = [&] {
        for (int i = 0; i < 200; ++i) {
            std::lock_guard lock(orderMutex); // numbers follow the order of entering the queue
            queue.Post([&ran, number = nextNumber++] { ran.push_back(number); });
        }
    };
    std::thread first(post), second(post);
    first.join();
    second.join();

    EXPECT_TRUE(RunDeferredCalls(queue));
    ASSERT_EQ(ran.size(), 400u);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(ran[i], i);
    EXPECT_FALSE(RunDeferredCalls(queue)) << "an empty queue runs nothing";
}

TEST(DeferredCallQueue, ACallPostedDuringARunWaitsForTheNext)
{
    DeferredCallQueue queue;
    std::vector<std::string> ran;
    queue.Post([&] {
        ran.push_back("first");
        queue.Post([&] { ran.push_back("posted by first"); });
    });
    queue.Post([&] { ran.push_back("second"); });

    RunDeferredCalls(queue);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    RunDeferredCalls(queue);
    EXPECT_EQ(ran.back(), "posted by first");
}

TEST(DeferredCallQueue, AThrowingCallDropsTheRestOfItsBatch)
{
    DeferredCallQueue queue;
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(1); });
    queue.Post([] { throw std::runtime_error("refused"); });
    queue.Post([&] { ran.push_back(3); });

    EXPECT_THROW(RunDeferredCalls(queue), std::runtime_error);
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_FALSE(RunDeferredCalls(queue));
}

TEST(DeferredCallTimer, RunsAWorkersCallsOnTheGuiThreadThenRefreshes)
{
    QApplication& application = TestApplication();
    DeferredCallQueue queue;
    DeferredCallTimer timer(queue, nullptr);
    std::atomic<int> refreshes{0};
    timer.StartPeriodic(10, [&] { ++refreshes; });
    auto processUntil = [](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    std::atomic<bool> threw{false};
    std::thread([&] {
        queue.Post([&] {
            threw = true;
            throw std::runtime_error("a failed call is logged, not fatal");
        });
    }).join();
    processUntil([&] { return threw.load(); });

    QThread* ranOn = nullptr;
    std::thread([&] { queue.Post([&] { ranOn = QThread::currentThread(); }); }).join();
    processUntil([&] { return ranOn != nullptr; });
    EXPECT_EQ(ranOn, application.thread());
    EXPECT_EQ(refreshes.load(), 1) << "only the run that completed refreshes";
}

} // namespace
