#include "controls/DeferredCallQueue.h"
#include "controls/DeferredCallTimer.h"
#include "controls/PostedWorkTimer.h"

#include "controls/QtMessageBox.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/ZqkException.h"

#include "MessageBoxDriver.h"
#include "QtTestApplication.h"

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

TEST(DeferredCallQueue, AThrowingCallEndsTheRunAndTheRestOfItsBatchRunsNext)
{
    DeferredCallQueue queue;
    std::vector<int> ran;
    queue.Post([&] {
        ran.push_back(1);
        queue.Post([&] { ran.push_back(4); }); // posted during the run: after the batch's rest
    });
    queue.Post([] { throw std::runtime_error("refused"); });
    queue.Post([&] { ran.push_back(3); });

    EXPECT_THROW(RunDeferredCalls(queue), std::runtime_error);
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_TRUE(RunDeferredCalls(queue));
    EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
    EXPECT_FALSE(RunDeferredCalls(queue));
}

// A command run after its menu closed fails as it would have failed at once: its error shows in
// the program's error box, and a command posted after it in the same batch still runs, once the
// box is closed.
TEST(DeferredCallTimer, AFailedCallShowsItsErrorAndTheCallsAfterItStillRun)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString text; // the box's text and its content, joined by "|"
    };
    const Case cases[] = {
        {"the program's exception",
         [] { ThrowZqkException("It is not the right file format: unknown escape sequence"); },
         "It is not the right file format: unknown escape sequence|"},
        {"a reader's exception",
         [] {
             throw std::runtime_error("It is not the right file format: cannot end with escape");
         },
         "An error occurred.|It is not the right file format: cannot end with escape"},
    };
    TestApplication();
    InstallQtMessageBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeferredCallQueue queue;
        DeferredCallTimer timer(queue, nullptr);
        QString shown;
        bool laterRanBeforeTheBoxClosed = false;
        bool laterRan = false;
        WhenBoxShows([&](QMessageBox& box) {
            shown = box.text() + "|" + box.informativeText();
            laterRanBeforeTheBoxClosed = laterRan;
            box.accept();
        });
        timer.PostOnce(c.fail);
        timer.PostOnce([&] { laterRan = true; });
        EXPECT_TRUE(ProcessEventsUntil([&] { return laterRan; }));
        EXPECT_EQ(shown, c.text);
        EXPECT_TRUE(laterRan) << "the call after the failed one was lost";
        EXPECT_FALSE(laterRanBeforeTheBoxClosed);
    }
    SetMessageBoxHook(nullptr);
}

TEST(DeferredCallTimer, RunsAWorkersCallsOnTheGuiThreadThenRefreshes)
{
    QApplication& application = TestApplication();
    DeferredCallQueue queue;
    DeferredCallTimer timer(queue, nullptr);
    std::atomic<int> refreshes{0};
    timer.StartPeriodic(10, [&] { ++refreshes; });
    std::atomic<bool> threw{false};
    std::thread([&] {
        queue.Post([&] {
            threw = true;
            throw std::runtime_error("a failed call is shown, not fatal");
        });
    }).join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return threw.load(); }));

    QThread* ranOn = nullptr;
    std::thread([&] { queue.Post([&] { ranOn = QThread::currentThread(); }); }).join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, application.thread());
    EXPECT_EQ(refreshes.load(), 1) << "only the run that completed refreshes";
}

// A window that follows a queue wakes only when work comes: the handling runs on the GUI thread
// once a worker's burst of calls has come, and runs again for calls a handling left behind.
TEST(PostedWorkTimer, HandlesAWorkersCallsOnTheGuiThreadAndRestsWhileNoneCome)
{
    QApplication& application = TestApplication();
    DeferredCallQueue queue;
    int handlings = 0;
    PostedWorkTimer timer(queue, 10, [&] {
        if (++handlings > 1) // the first handling leaves its calls for the next
            RunDeferredCalls(queue);
    }, nullptr);
    EXPECT_FALSE(timer.IsArmed());

    std::vector<QThread*> ranOn;
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            queue.Post([&] { ranOn.push_back(QThread::currentThread()); });
    }).join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return ranOn.size() == 3; }));
    EXPECT_EQ(handlings, 2);
    EXPECT_EQ(ranOn, std::vector<QThread*>(3, application.thread()));
    EXPECT_FALSE(timer.IsArmed()) << "nothing is left to handle";
    EXPECT_FALSE(queue.HasPending());
}

} // namespace
