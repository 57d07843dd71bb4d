// links: pursuivo_senddaemon
// SMTP sending through the whole transport:
//
//   smtp_send_bench HOST:PORT COUNT CONNECTIONS
//
// Queues COUNT pre-rendered messages of about 5 KB (a header as the engine writes it, private
// instructions included) in an account of a send daemon over a fresh data folder, then times how
// long the daemon's dispatch steps take to have them all reported: the queue files moved and
// removed, the cleaned copies written, the SMTP conversations over up to CONNECTIONS connections
// of the default SMTP sender, and every result handed to a handler. Any SMTP server will do;
// smtp_send_bench.sh runs it against Postfix's smtp-sink beside smtp-source.
//
// The line before the last gives the CPU time and the context switches of the dispatching per
// message; the last line is the number of messages per second. The exit status is 1 when any
// message failed (the first error is printed).
#include "senddaemon/BatchCounts.h"
#include "senddaemon/BatchFolder.h"
#include "senddaemon/OutboxFolders.h"
#include "senddaemon/SendDaemon.h"
#include "senddaemon/SendDaemonEvents.h"
#include "utility/runtime/LastError.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBodyBytes = 5120;

class CountingHandler final : public SendDaemon::ISendDaemon_SendMessageEvents {
public:
    void SendDaemon_OnSendComplete(const std::string&, const std::string&, const std::string&,
                                   const std::string&) override
    {
        {
            std::lock_guard lock(mutex_); // so that the waiting loop cannot miss the notification
            ++sent;
        }
        resultCame_.notify_one();
    }
    void SendDaemon_OnSendError(const std::string&, const std::string& file, const std::string&, const std::string&,
                                const std::string& error) override
    {
        {
            std::lock_guard lock(mutex_);
            if (failed++ == 0)
                firstError = file + ": " + error;
        }
        resultCame_.notify_one();
    }
    void SendDaemon_OnThreadStart() override {}
    void SendDaemon_OnThreadExit() override {}

    int Results() const { return sent + failed; }
    // Until more than `results` results have come, or `limit` has passed.
    void WaitForResultAfter(int results, std::chrono::microseconds limit)
    {
        std::unique_lock lock(mutex_);
        resultCame_.wait_for(lock, limit, [&] { return Results() > results; });
    }

    std::atomic<int> sent{0};
    std::atomic<int> failed{0};
    std::string firstError; // guarded by mutex_ until the run has ended

private:
    std::mutex mutex_;
    std::condition_variable_any resultCame_;
};

// The messages still waiting in the account's queue, from the daemon's own count of its batches
// (no folder is listed).
class QueueCount {
public:
    explicit QueueCount(const fs::path& accountFolder)
    {
        SendDaemon::CBatchFolder queue;
        if (SendDaemon::GetAccountBatchFolder(accountFolder, queue)) {
            for (const std::string& batch : queue.GetBatchNames())
                batches_.push_back(queue.GetBatchPath(batch));
        }
    }
    int Waiting() const
    {
        std::size_t total = 0;
        for (const fs::path& batch : batches_) {
            std::size_t count = 0;
            if (SendDaemon::CBatchCounts::Instance().Get(batch, count))
                total += count;
        }
        return static_cast<int>(total);
    }

private:
    std::vector<fs::path> batches_;
};

std::string RenderMessage()
{
    std::string text = "From: Pursuivo Bench <bench@example.test>\r\n"
                       "To: Reader <reader@example.test>\r\n"
                       "Subject: A message of about five kilobytes\r\n"
                       "Date: Mon, 1 Jan 2024 12:00:00 +0000\r\n"
                       "Message-ID: <bench@example.test>\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Type: text/plain; charset=utf-8\r\n"
                       "X-Zqk-Recipient-Id: 12345\r\n"
                       "X-Zqk-Origin-List-Id: 7\r\n"
                       "\r\n";
    const std::string line = "The quick brown fox jumps over the lazy dog, and then over the next one.\r\n";
    for (std::size_t body = 0; body < kBodyBytes; body += line.size())
        text += line;
    return text;
}

bool Set(SendDaemon::CSendDaemon& daemon, const std::string& account, const char* key, const std::string& value)
{
    if (daemon.SetAccountValue(account, key, value))
        return true;
    std::fprintf(stderr, "cannot set %s: %s\n", key, GetLastErrorMessage().c_str());
    return false;
}

int Run(const std::string& host, int port, int count, int connections, const fs::path& dataFolder)
{
    CountingHandler handler;
    SendDaemon::CSendDaemon daemon;
    std::string account;
    if (!daemon.Initialize(dataFolder / "Mail" / "Outbox") || !daemon.AddAccount(account)) {
        std::fprintf(stderr, "cannot set up the outbox: %s\n", GetLastErrorMessage().c_str());
        return 2;
    }
    if (!Set(daemon, account, "SendMethod", "SmtpMessageSender3") || !Set(daemon, account, "HostName", host) ||
        !Set(daemon, account, "Port", std::to_string(port)) ||
        !Set(daemon, account, "MaxConnections", std::to_string(connections)))
        return 2;
    daemon.AddEventHandler(&handler);

    const std::string message = RenderMessage();
    auto queueStart = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        // As the engine queues: the content synced, the folder not (its job store queues again
        // what a system crash lost).
        if (!daemon.QueueMessage(account, message, SendDaemon::MoveSync::Unsynced)) {
            std::fprintf(stderr, "cannot queue: %s\n", GetLastErrorMessage().c_str());
            return 2;
        }
    }
    std::printf("queued %d messages of %zu bytes in %.3f s\n", count, message.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - queueStart).count());

    fs::path accountFolder;
    daemon.GetAccountFolder(account, accountFolder);
    QueueCount queue(accountFolder);

    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    auto start = std::chrono::steady_clock::now();
    // The engine's send thread without its pacing: dispatch steps, a short pause when a step
    // finds nothing to do, and no step while every connection has a message (the wait ends at
    // the next result), so that the loop leaves the cores to the senders and the server.
    while (handler.Results() < count) {
        int results = handler.Results();
        int inFlight = count - queue.Waiting() - results;
        if (inFlight >= connections) {
            handler.WaitForResultAfter(results, std::chrono::milliseconds(5));
            continue;
        }
        int waiting = queue.Waiting();
        if (!daemon.Dispatch())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        else if (queue.Waiting() == waiting)
            std::this_thread::yield(); // a sender that has reported is still finishing its message
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usageAfter{};
    getrusage(RUSAGE_SELF, &usageAfter);
    daemon.Uninitialize();

    std::printf("%d sent, %d failed over %d connection(s) in %.3f s\n", handler.sent.load(), handler.failed.load(),
                connections, seconds);
    if (handler.failed > 0)
        std::printf("first error: %s\n", handler.firstError.c_str());
    // The process's CPU time and context switches while dispatching: steadier figures than the
    // rate on a machine shared with other work.
    auto microseconds = [](const timeval& time) { return time.tv_sec * 1e6 + static_cast<double>(time.tv_usec); };
    double cpu = microseconds(usageAfter.ru_utime) - microseconds(usageBefore.ru_utime) +
                 microseconds(usageAfter.ru_stime) - microseconds(usageBefore.ru_stime);
    long switches = usageAfter.ru_nvcsw - usageBefore.ru_nvcsw + usageAfter.ru_nivcsw - usageBefore.ru_nivcsw;
    std::printf("%.0f us CPU and %.1f context switches a message\n", cpu / count,
                static_cast<double>(switches) / count);
    std::printf("%.1f\n", count / seconds);
    return handler.failed > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s HOST:PORT COUNT CONNECTIONS\n", argv[0]);
        return 2;
    }
    std::string address = argv[1];
    std::size_t colon = address.rfind(':');
    int port = colon == std::string::npos ? 25 : std::atoi(address.c_str() + colon + 1);
    std::string host = address.substr(0, colon);
    int count = std::atoi(argv[2]);
    int connections = std::atoi(argv[3]);
    if (host.empty() || port <= 0 || count <= 0 || connections <= 0) {
        std::fprintf(stderr, "usage: %s HOST:PORT COUNT CONNECTIONS\n", argv[0]);
        return 2;
    }

    // A data folder of its own, on the disk of the temporary folder, removed at the end.
    std::string pattern = (fs::temp_directory_path() / "smtp_send_bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    fs::path root = pattern;
    setenv("PURSUIVO_DATA_DIR", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    int status = Run(host, port, count, connections, root / "data");
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
