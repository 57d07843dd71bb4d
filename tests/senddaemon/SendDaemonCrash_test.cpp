// A real process killed with SIGKILL while a sender is delivering: the message it was sending is
// found in ".Queue" and queued again, whole and with its time, at the next start. Its own test
// program, so that the process has no other threads when it forks.
#include "RecordingHandler.h"
#include "TestSenders.h"

#include "senddaemon/SendDaemon.h"

#include "support/TestSupport.h"
#include "utility/files/FileStatus.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace SendDaemon;
using namespace testsenders;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> MessagesIn(const fs::path& folder)
{
    std::vector<fs::path> messages;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() == ".eml")
                messages.push_back(entry.path());
        }
    }
    return messages;
}

// Runs in the child: starts sending the one queued message, says so through the pipe and waits
// to be killed.
[[noreturn]] void SendUntilKilled(const fs::path& outbox, int ready)
{
    CSendDaemon daemon;
    bool started = daemon.Initialize(outbox) &&
                   daemon.QueueMessage("1", "From: a@example.org\nTo: b@example.com\n\nbody\n") &&
                   daemon.Dispatch() && Journal::Instance().WaitForDeliveries(1);
    char byte = started ? 1 : 0;
    (void)!write(ready, &byte, 1);
    for (;;)
        pause();
}

TEST(SendDaemonCrash, AMessageInFlightWhenKilledIsQueuedAgainAtTheNextStart)
{
    RegisterTestSenders();
    fs::path outbox = testsupport::MakeScratchFolder("data") / "Mail" / "Outbox";
    fs::create_directories(outbox / "1");
    testsupport::WriteFileBytes(outbox / "1" / "account.cfg",
                                std::string("[Configuration]\nSendMethod=") + kBlock + "\n");

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        SendUntilKilled(outbox, ready[1]);
    }
    close(ready[1]);
    char byte = 0;
    bool sending = read(ready[0], &byte, 1) == 1 && byte == 1;
    close(ready[0]);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(sending);

    std::vector<fs::path> inFlight = MessagesIn(outbox / "1" / ".Queue");
    ASSERT_EQ(inFlight.size(), 1u);
    EXPECT_EQ(MessagesIn(outbox / "1").size(), 1u);
    std::time_t made = 0;
    ASSERT_TRUE(GetFileCreationTimeEx(inFlight[0], made));

    // The next start queues it again; a working sender then delivers it once.
    testsupport::WriteFileBytes(outbox / "1" / "account.cfg",
                                std::string("[Configuration]\nSendMethod=") + kSucceed + "\n");
    CSendDaemon daemon;
    RecordingHandler handler;
    ASSERT_TRUE(daemon.Initialize(outbox));
    EXPECT_TRUE(MessagesIn(outbox / "1" / ".Queue").empty());
    std::vector<fs::path> queued = MessagesIn(outbox / "1");
    ASSERT_EQ(queued.size(), 1u);
    std::time_t requeued = 0;
    ASSERT_TRUE(GetFileCreationTimeEx(queued[0], requeued));
    EXPECT_EQ(requeued, made);

    ASSERT_TRUE(daemon.AddEventHandler(&handler));
    daemon.DispatchUntilIdle(true);
    auto results = handler.Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].sent);
    EXPECT_EQ(results[0].recipients, "b@example.com");
    EXPECT_EQ(results[0].content, "From: a@example.org\r\nTo: b@example.com\r\n\r\nbody\r\n");
    EXPECT_TRUE(MessagesIn(outbox).empty());
    daemon.RemoveEventHandler(&handler);
}

} // namespace
