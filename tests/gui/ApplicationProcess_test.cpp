// The program's start-up and exit as the user meets them, with real processes: this test process
// is the running instance (it holds the single-instance lock and answers on the instance socket
// with a minimised window), and the program is started beside it. Each child gets the test's
// data folder or one of its own, and its own HOME and runtime folder.
#include "controls/QtTestApplication.h"
#include "gui/shell/InstanceChannel.h"
#include "gui/shell/PrivateRuntimeFolder.h"
#include "gui/shell/StartupHelpers.h"
#include "support/TestSupport.h"
#include "utility/runtime/StringTable.h"
#include "utility/settings/IniDocument.h"
#include "utility/settings/IniFile.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace {

using testsupport::DataFolder;
using testsupport::MakeScratchFolder;
using testsupport::ReadFileBytes;

constexpr int kPatienceMs = 120000; // a hang detector on a loaded machine, not a time bound

struct ChildRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
};

QProcessEnvironment ChildEnvironment(const std::filesystem::path& dataFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PURSUIVO_DATA_DIR", QString::fromStdString(dataFolder.string()));
    environment.insert("HOME", QString::fromStdString(MakeScratchFolder("home").string()));
    return environment;
}

// Waits for the child's end while this process answers on its instance socket.
ChildRun WaitForEnd(QProcess& child)
{
    if (child.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(kPatienceMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return {child.exitCode(), child.exitStatus()};
}

ChildRun RunChild(const char* program, const QStringList& arguments,
                  const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(program, arguments);
    return WaitForEnd(child);
}

// How many times the program has logged the end of its start-up into the folder's log.
int CountStarts(const std::filesystem::path& dataFolder)
{
    std::error_code missing;
    if (!std::filesystem::exists(dataFolder / "log.txt", missing))
        return 0;
    std::string log = ReadFileBytes(dataFolder / "log.txt");
    int count = 0;
    for (auto at = log.find(" started\n"); at != std::string::npos;
         at = log.find(" started\n", at + 1))
        ++count;
    return count;
}

bool WaitForStarts(const std::filesystem::path& dataFolder, int starts, QProcess& child)
{
    QElapsedTimer timer;
    timer.start();
    while (CountStarts(dataFolder) < starts) {
        if (child.state() == QProcess::NotRunning || timer.elapsed() > kPatienceMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

class ApplicationProcessTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The instance socket lives in the runtime folder: one of the test's own.
        const std::filesystem::path runtime = MakeScratchFolder("runtime");
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ASSERT_TRUE(IsFirstInstance());
        window_ = new QWidget;
        window_->setObjectName("firstInstanceWindow");
        server_ = new CInstanceServer([] { return answering_ ? window_ : nullptr; });
        ASSERT_TRUE(server_->Listen());
    }
    static void TearDownTestSuite()
    {
        delete server_;
        delete window_;
    }
    void SetUp() override
    {
        answering_ = true;
        window_->showMinimized();
        QCoreApplication::processEvents();
        ASSERT_TRUE(window_->isMinimized());
    }

    static inline QWidget* window_ = nullptr;
    static inline CInstanceServer* server_ = nullptr;
    static inline bool answering_ = true;
};

TEST_F(ApplicationProcessTest, SecondStartRestoresTheFirstInstanceAndRecordsOnlyItsExit)
{
    // What a running first instance has recorded.
    SetSettingInt(0, Settings::Execution::WasShutDown);
    SetSettingInt(1, Settings::LogDetailsWindow::LoadAtStartup);
    SetSettingInt(1, Settings::LogDetailsWindow::ShowAtStartup);

    ChildRun run = RunChild(PURSUIVO_PROGRAM, {}, ChildEnvironment(DataFolder()));

    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(window_->isMinimized()) << "the first instance's window is restored";
    EXPECT_EQ(GetSettingInt(Settings::Execution::WasShutDown), 1);
    EXPECT_EQ(GetSettingInt(Settings::LogDetailsWindow::LoadAtStartup), 0);
    EXPECT_EQ(GetSettingInt(Settings::LogDetailsWindow::ShowAtStartup), 0);
    EXPECT_FALSE(std::filesystem::exists(DataFolder() / "LiveReport.snapshots"))
        << "only the instance holding the lock saves the live report";
}

// The request is written into the settings, and the running instance is told through its socket,
// so that it reads them again at once (as after a write of its own) instead of at its next look.
TEST_F(ApplicationProcessTest, SendReceiveOnlyAsksTheRunningInstanceForAFullCycle)
{
    SetSettingInt(12345, Settings::Service::LastCompleted);
    SetSettingInt(0, Settings::Execution::WasShutDown);
    const std::string before = ReadFileBytes(GetConfigFilePath());
    const std::uint64_t writesSeen = IniFileWriteCount();

    ChildRun run = RunChild(PURSUIVO_PROGRAM, {"--SendReceive"}, ChildEnvironment(DataFolder()));

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(window_->isMinimized()) << "the running instance is not activated";
    std::string expected = before;
    expected.replace(expected.find("LastCompleted=12345"), 19, "LastCompleted=0");
    EXPECT_EQ(ReadFileBytes(GetConfigFilePath()), expected);
    QElapsedTimer timer;
    timer.start();
    while (IniFileWriteCount() == writesSeen && timer.elapsed() < kPatienceMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(IniFileWriteCount(), writesSeen + 1) << "the running instance was told of the request";
}

// A client that writes far more than any request without ending its line is dropped (its writes
// fail once the instance has closed its end), and the next second start is answered as ever.
TEST_F(ApplicationProcessTest, AClientWhoseLineNeverEndsIsDroppedAndTheNextStartIsAnswered)
{
    constexpr std::size_t kFlood = std::size_t{64} << 20;
    const std::string name = InstanceChannelName();
    const int flooding = PrivateRuntimeFolder(name).Connect(name);
    ASSERT_GE(flooding, 0) << std::strerror(errno);
    timeval patience{kPatienceMs / 1000, 0}; // a hang detector for a send that never returns
    setsockopt(flooding, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    std::size_t written = 0;
    int failure = 0;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const std::string block(64 * 1024, 'x');
        while (written < kFlood) {
            const ssize_t sent = send(flooding, block.data(), block.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                failure = errno;
                break;
            }
            written += static_cast<std::size_t>(sent);
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    writer.join();
    close(flooding);
    EXPECT_LT(written, kFlood);
    EXPECT_TRUE(failure == EPIPE || failure == ECONNRESET) << std::strerror(failure);

    ChildRun run = RunChild(PURSUIVO_PROGRAM, {}, ChildEnvironment(DataFolder()));

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(window_->isMinimized()) << "the first instance's window is restored";
}

// A socket connected to the instance without waiting: -1 while its listening queue is full.
int ConnectWithoutWaiting(int folder, const std::string& name)
{
    const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder,
                  name.c_str());
    if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return client;
    close(client);
    return -1;
}

// True once the instance has closed its end of every client.
bool AllClosedByTheInstance(const std::vector<int>& clients)
{
    for (int client : clients) {
        char byte;
        const ssize_t got = recv(client, &byte, 1, MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
    }
    return true;
}

// Clients of this user that connect and say nothing, or drip a byte at a time, hundreds of them:
// each is dropped within seconds, the instance never holds more than a few, and a second start
// is answered even where this process may open few descriptors.
TEST_F(ApplicationProcessTest, IdleAndDrippingClientsAreDroppedAndTheNextStartIsAnswered)
{
    constexpr int kClients = 400;
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    const int openNow =
        static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                       std::filesystem::directory_iterator()));
    rlimit tight = original;
    tight.rlim_cur = std::min<rlim_t>(original.rlim_max, rlim_t(openNow + kClients + 150));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);

    const std::string name = InstanceChannelName();
    const int folder =
        open(PrivateRuntimeFolder(name).Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0) << std::strerror(errno);
    const int dripping = PrivateRuntimeFolder(name).Connect(name);
    ASSERT_GE(dripping, 0) << std::strerror(errno);
    std::atomic<int> dripFailure{0};
    std::thread drip([&] {
        while (dripFailure == 0) {
            if (send(dripping, "x", 1, MSG_NOSIGNAL) != 1)
                dripFailure = errno ? errno : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::vector<int> clients;
    QElapsedTimer timer;
    timer.start();
    while (int(clients.size()) < kClients && timer.elapsed() < kPatienceMs) {
        const int client = ConnectWithoutWaiting(folder, name);
        if (client >= 0)
            clients.push_back(client);
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(int(clients.size()), kClients);
    while ((!AllClosedByTheInstance(clients) || dripFailure == 0) && timer.elapsed() < kPatienceMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(AllClosedByTheInstance(clients));
    EXPECT_TRUE(dripFailure == EPIPE || dripFailure == ECONNRESET) << std::strerror(dripFailure);
    dripFailure = dripFailure == 0 ? -1 : dripFailure.load();
    drip.join();

    ChildRun run = RunChild(PURSUIVO_PROGRAM, {}, ChildEnvironment(DataFolder()));

    for (int client : clients)
        close(client);
    close(dripping);
    close(folder);
    setrlimit(RLIMIT_NOFILE, &original);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(window_->isMinimized()) << "the first instance's window is restored";
}

// Clients that hold every place the instance gives and reconnect just before each deadline, or
// at once when dropped: each second start is answered all the same.
TEST_F(ApplicationProcessTest, ClientsThatReconnectBeforeTheirDeadlinesKeepNoSecondStartOut)
{
    constexpr int kPlaces = 16; // as many clients as the instance holds at once
    constexpr auto kReconnectAfter = std::chrono::milliseconds(2900);
    const std::string name = InstanceChannelName();
    std::atomic<bool> stop{false};
    std::atomic<int> held{0};
    std::thread siege([&] {
        using Clock = std::chrono::steady_clock;
        std::vector<std::pair<int, Clock::time_point>> clients;
        for (int index = 0; index < kPlaces; ++index)
            clients.emplace_back(PrivateRuntimeFolder(name).Connect(name), Clock::now());
        while (!stop) {
            int open = 0;
            for (auto& [client, since] : clients) {
                char byte;
                const bool dropped = recv(client, &byte, 1, MSG_DONTWAIT) == 0;
                if (dropped || Clock::now() - since >= kReconnectAfter) {
                    close(client);
                    client = PrivateRuntimeFolder(name).Connect(name);
                    since = Clock::now();
                }
                open += client >= 0;
            }
            held = open;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (const auto& client : clients)
            close(client.first);
    });
    // The starts come a deadline apart, so that every client of the siege has reconnected
    // between two of them.
    const auto serveFor = [&held](int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while ((timer.elapsed() < milliseconds || held < kPlaces) && timer.elapsed() < kPatienceMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    serveFor(1000);
    EXPECT_EQ(held, kPlaces);

    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        serveFor(start == 0 ? 0 : 3000);
        window_->showMinimized();
        QCoreApplication::processEvents();
        ChildRun run = RunChild(PURSUIVO_PROGRAM, {}, ChildEnvironment(DataFolder()));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(window_->isMinimized()) << "the first instance's window is restored";
    }
    stop = true;
    siege.join();
}

struct StartupErrorCase {
    const char* name;
    bool dataFolderIsFile;
    bool firstInstanceAnswers;
};

class StartupErrorTest : public ApplicationProcessTest,
                         public testing::WithParamInterface<StartupErrorCase> {};

TEST_P(StartupErrorTest, EndsStartUpWithTheStartupErrorBox)
{
    const StartupErrorCase& test = GetParam();
    answering_ = test.firstInstanceAnswers;
    std::filesystem::path dataFolder = DataFolder();
    std::string reason = LoadResourceString(StringId::AnotherInstanceRunning);
    if (test.dataFolderIsFile) {
        dataFolder = MakeScratchFolder("file") / "data";
        testsupport::WriteFileBytes(dataFolder, "not a folder");
        reason = FormatResourceString(StringId::PathIsNotDirectory, dataFolder.string());
    }
    const std::filesystem::path boxes = MakeScratchFolder("boxes") / "boxes.txt";
    QProcessEnvironment environment = ChildEnvironment(dataFolder);
    environment.insert("PURSUIVO_TEST_BOX_LOG", QString::fromStdString(boxes.string()));

    ChildRun run = RunChild(PURSUIVO_RECORDING_APP, {}, environment);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadFileBytes(boxes), "Startup error.\n" +
                                        FormatResourceString(StringId::FailedToInitialize, reason) +
                                        "\n\n");
    EXPECT_TRUE(window_->isMinimized());
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupErrorTest,
                         testing::Values(StartupErrorCase{"DataFolderIsAFile", true, true},
                                         StartupErrorCase{"NobodyAnswers", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// "--help" and "--version" answer on standard output and start nothing: no data folder, no
// instance, no engine.
TEST(ApplicationRun, HelpAndVersionAnswerWithoutStartingTheProgram)
{
    const struct {
        const char* argument;
        const char* answerStart;
    } cases[] = {{"--help", "Usage: pursuivo"}, {"--version", "Pursuivo 4.5."}};
    for (const auto& c : cases) {
        const std::filesystem::path dataFolder = MakeScratchFolder("untouched") / "data";
        QProcess child;
        child.setProcessEnvironment(ChildEnvironment(dataFolder));
        child.start(PURSUIVO_PROGRAM, {c.argument});
        ASSERT_TRUE(child.waitForFinished(kPatienceMs)) << c.argument;
        EXPECT_EQ(child.exitCode(), 0) << c.argument;
        EXPECT_TRUE(child.readAllStandardOutput().startsWith(c.answerStart)) << c.argument;
        EXPECT_FALSE(std::filesystem::exists(dataFolder)) << c.argument;
    }
}

// A killed instance leaves its socket behind; the next start takes the lock, replaces the
// socket and runs the real engine, which its orderly exit stops before it records the state.
TEST(ApplicationRun, AfterAKilledInstanceTheNextStartWinsAndExitsInOrder)
{
    const std::filesystem::path dataFolder = MakeScratchFolder("own-data");
    // A cycle every 600 minutes, the last one just done: the engine idles during the test. The
    // first-run wizard has run already.
    testsupport::WriteFileBytes(dataFolder / "Zoba.cfg",
                                "[Execution]\nConfigured=1\n[Service]\nUsePeriod=1\nPeriod=600\n"
                                "LastCompleted=" +
                                    std::to_string(std::time(nullptr)) + "\n");
    const QProcessEnvironment environment = ChildEnvironment(dataFolder);

    QProcess killed;
    killed.setProcessEnvironment(environment);
    killed.start(PURSUIVO_PROGRAM, {});
    ASSERT_TRUE(WaitForStarts(dataFolder, 1, killed));
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    WaitForEnd(killed);
    // As a restore killed while its new data moved in leaves it: the old data aside, part of the
    // new data in place. The next start puts the old data back before it opens anything.
    const std::filesystem::path aside = dataFolder.string() + ".previous-KILLED";
    std::filesystem::create_directory(aside);
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder))
        if (entry.path().filename() != "Temp" && entry.path().filename() != "Locks")
            std::filesystem::rename(entry.path(), aside / entry.path().filename());
    testsupport::WriteFileBytes(dataFolder / "restored-only.txt", "new data");

    QProcess next;
    next.setProcessEnvironment(environment);
    next.setProcessChannelMode(QProcess::ForwardedChannels);
    next.start(PURSUIVO_PROGRAM, {});
    ASSERT_TRUE(WaitForStarts(dataFolder, 2, next)) << "the next start runs as the first instance";

    QElapsedTimer exit;
    exit.start();
    next.terminate();
    ChildRun run = WaitForEnd(next);
    std::cout << "Orderly exit with the engine running took " << exit.elapsed() << " ms\n";

    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(IniDocument(ReadFileBytes(dataFolder / "Zoba.cfg")).Find("Execution", "WasShutDown"),
              "1");
    EXPECT_TRUE(std::filesystem::exists(dataFolder / "LiveReport.snapshots"));
    EXPECT_FALSE(std::filesystem::exists(dataFolder / "restored-only.txt"));
    EXPECT_FALSE(std::filesystem::exists(aside));
}

} // namespace
