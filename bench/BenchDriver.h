// The whole-program benches' hold on the real program: started in a home of its own on the X
// display of the bench (run it under xvfb-run), driven through its test-driver socket
// ($PURSUIVO_TEST_DRIVER) one JSON line a request, as the journeys drive it. A second connection
// asks the program something every 50 ms while work runs; the longest round trip is the longest
// time the window would not have answered a click.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace benchdriver {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A person's machine: a home whose data folder the program takes by default, its first-run
// wizard done.
struct Home {
    explicit Home(std::filesystem::path root) : root(std::move(root))
    {
        std::filesystem::create_directories(DataFolder());
        std::filesystem::create_directories(Runtime());
        std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
        std::ofstream(DataFolder() / "Zoba.cfg") << "[Execution]\nConfigured=1\n";
    }
    std::filesystem::path DataFolder() const { return root / ".local/share/Quellan/Pursuivo/4"; }
    std::filesystem::path Runtime() const { return root / "run"; }
    std::filesystem::path root;
};

// One connection to the driver socket.
class Connection {
public:
    Connection() = default;
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Open(const std::filesystem::path& socketPath)
    {
        Close();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return true;
        Close();
        return false;
    }
    void Close()
    {
        if (socket_ >= 0)
            close(socket_);
        socket_ = -1;
        pending_.clear();
    }
    // The answer; throws when the program does not answer within `bound`.
    QJsonObject Request(const QJsonObject& request, std::chrono::milliseconds bound = 600s)
    {
        const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + "\n";
        if (send(socket_, line.constData(), size_t(line.size()), MSG_NOSIGNAL) != line.size())
            throw std::runtime_error("the program closed its driver: " + line.toStdString());
        const auto deadline = Clock::now() + bound;
        for (;;) {
            if (auto end = pending_.find('\n'); end != std::string::npos) {
                const std::string answer = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd ready{socket_, POLLIN, 0};
            char buffer[4096];
            ssize_t got = 0;
            if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0 ||
                (got = read(socket_, buffer, sizeof buffer)) <= 0)
                throw std::runtime_error("no answer to " + line.toStdString());
            pending_.append(buffer, size_t(got));
        }
    }

private:
    int socket_ = -1;
    std::string pending_;
};

// Round trips of a request every 50 ms from a thread of its own, kept with their start times.
class StallMeter {
public:
    explicit StallMeter(const std::filesystem::path& socketPath)
    {
        if (!connection_.Open(socketPath))
            throw std::runtime_error("the stall meter cannot reach the driver");
        thread_ = std::thread([this] { Run(); });
    }
    ~StallMeter()
    {
        stop_ = true;
        thread_.join();
    }
    StallMeter(const StallMeter&) = delete;
    StallMeter& operator=(const StallMeter&) = delete;

    // The longest round trip of a request that was under way at some time in [from, to], in ms.
    // Waits for the answer of a request sent after `to`: the request that the work held is
    // answered just as the work ends.
    double LongestMs(Clock::time_point from, Clock::time_point to)
    {
        std::unique_lock lock(mutex_);
        recorded_.wait_for(lock, 5s, [this, to] {
            return stop_ || (!samples_.empty() && samples_.back().sent > to);
        });
        double longest = 0;
        for (const Sample& sample : samples_)
            if (sample.sent <= to && sample.sent + sample.roundTrip >= from)
                longest = std::max(
                    longest, std::chrono::duration<double, std::milli>(sample.roundTrip).count());
        return longest;
    }

private:
    struct Sample {
        Clock::time_point sent;
        Clock::duration roundTrip;
    };
    void Run()
    {
        auto next = Clock::now();
        while (!stop_) {
            const auto sent = Clock::now();
            try {
                connection_.Request({{"op", "windows"}});
            } catch (const std::exception&) {
                return; // the program ended
            }
            {
                std::lock_guard lock(mutex_);
                samples_.push_back({sent, Clock::now() - sent});
            }
            recorded_.notify_all();
            next = std::max(next + 50ms, Clock::now());
            std::this_thread::sleep_until(next);
        }
    }
    Connection connection_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable recorded_;
    std::vector<Sample> samples_;
};

// The program started in `home` with its driver socket; killed when this goes.
class Program {
public:
    Program(const std::filesystem::path& executable, const Home& home)
        : socketPath_(home.Runtime() / "driver")
    {
        std::vector<std::string> environment;
        static const char* const replaced[] = {"HOME=",
                                               "XDG_RUNTIME_DIR=",
                                               "XDG_DATA_HOME=",
                                               "XDG_CONFIG_HOME=",
                                               "PURSUIVO_DATA_DIR=",
                                               "PURSUIVO_TEST_DRIVER=",
                                               "QT_QPA_PLATFORM=",
                                               "QTWEBENGINE_DISABLE_SANDBOX="};
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (std::none_of(std::begin(replaced), std::end(replaced),
                             [&text](const char* prefix) { return text.rfind(prefix, 0) == 0; }))
                environment.push_back(text);
        }
        environment.push_back("HOME=" + home.root.string());
        environment.push_back("XDG_RUNTIME_DIR=" + home.Runtime().string());
        environment.push_back("QT_QPA_PLATFORM=xcb");
        environment.push_back("PURSUIVO_TEST_DRIVER=" + socketPath_.string());
        // The editor's browser engine refuses to start as root with its sandbox on.
        if (geteuid() == 0)
            environment.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
        std::filesystem::remove(socketPath_);
        started_ = Clock::now();
        pid_ = Spawn({executable.string()}, environment, home.root / "program.log");
    }
    ~Program()
    {
        meter_.reset();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Clock::time_point Started() const { return started_; }

    // Seconds from the start until the main window shows and takes input.
    double WaitForMainWindow()
    {
        const auto deadline = Clock::now() + 120s;
        while (!connection_.Open(socketPath_)) {
            if (Clock::now() > deadline || waitpid(pid_, nullptr, WNOHANG) == pid_)
                throw std::runtime_error("the program's driver never answered");
            std::this_thread::sleep_for(2ms);
        }
        WaitUntil("mainFrame", [](const QJsonObject& state) {
            return state["visible"].toBool() && state["enabled"].toBool();
        }, 2ms);
        const double seconds = SecondsSince(started_);
        startCpuSeconds_ = CpuSeconds();
        startGuiThread_ = GuiThreadTimes();
        meter_ = std::make_unique<StallMeter>(socketPath_);
        return seconds;
    }
    // The processor time all the program's threads had taken when its main window showed: less
    // bound to the load of a shared machine than the wall time.
    double StartCpuSeconds() const { return startCpuSeconds_; }
    // Where the GUI thread's time went until the main window showed: on a processor, and ready
    // but waiting for one (the rest of the start it was blocked: on a file, the X server, another
    // thread). From the scheduler's own count (/proc/PID/schedstat).
    struct ThreadTimes {
        double runningSeconds = 0;
        double waitingSeconds = 0;
    };
    ThreadTimes StartGuiThreadTimes() const { return startGuiThread_; }

    QJsonObject Request(const QJsonObject& request) { return connection_.Request(request); }
    QJsonObject State(const QString& target)
    {
        const QJsonObject answer = Request({{"op", "state"}, {"target", target}});
        return answer["ok"].toBool() ? answer["state"].toObject() : QJsonObject();
    }
    // Asks for the target's state every `pause` until `holds`; throws after ten minutes.
    void WaitUntil(const QString& target, const std::function<bool(const QJsonObject&)>& holds,
                   std::chrono::milliseconds pause = 20ms)
    {
        const auto deadline = Clock::now() + 600s;
        for (;;) {
            const QJsonObject answer = Request({{"op", "state"}, {"target", target}});
            if (answer["ok"].toBool() && holds(answer["state"].toObject()))
                return;
            if (Clock::now() > deadline)
                throw std::runtime_error("waited in vain for " + target.toStdString());
            std::this_thread::sleep_for(pause);
        }
    }
    void WaitForWidget(const QString& target)
    {
        WaitUntil(target, [](const QJsonObject& state) {
            return state["visible"].toBool() && state["enabled"].toBool();
        });
    }
    void Expect(const QJsonObject& request)
    {
        const QJsonObject answer = Request(request);
        if (!answer["ok"].toBool())
            throw std::runtime_error(QJsonDocument(request).toJson().toStdString() + ": " +
                                     answer["error"].toString().toStdString());
    }
    void Click(const QString& target) { Expect({{"op", "click"}, {"target", target}}); }
    void Type(const QString& target, const QString& text)
    {
        Expect({{"op", "settext"}, {"target", target}, {"text", text}});
    }
    void ShowTab(const QString& tabs, const QString& caption)
    {
        Expect({{"op", "tab"}, {"target", tabs}, {"text", caption}});
    }
    // Types the path into the open file dialog and presses `accept` ("Open" or "Save").
    void ChooseFile(const std::filesystem::path& file, const QString& accept)
    {
        WaitForWidget("fileNameEdit");
        Type("fileNameEdit", QString::fromStdString(file.string()));
        WaitForWidget("buttonBox/" + accept);
        Click("buttonBox/" + accept);
    }
    // Every other window closed and the main window takes input.
    void WaitForMainWindowAlone()
    {
        const auto deadline = Clock::now() + 600s;
        for (;;) {
            const QJsonArray windows = Request({{"op", "windows"}})["windows"].toArray();
            if (windows.size() == 1 && windows[0].toObject()["name"].toString() == "mainFrame" &&
                windows[0].toObject()["enabled"].toBool())
                return;
            if (Clock::now() > deadline)
                throw std::runtime_error(
                    "the main window was never alone again; open windows: " +
                    QJsonDocument(windows).toJson(QJsonDocument::Compact).toStdString());
            std::this_thread::sleep_for(20ms);
        }
    }
    // The processes the program started and theirs in turn, each with its name as /proc shows
    // it (at most 15 characters).
    struct Process {
        pid_t pid;
        std::string name;
    };
    std::vector<Process> Descendants() const
    {
        std::vector<std::pair<Process, pid_t>> all; // each with its parent
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string process = entry.path().filename().string();
            if (process.find_first_not_of("0123456789") != std::string::npos)
                continue;
            // "pid (name) state parent ..."; a process that ended meanwhile reads as nothing.
            std::ifstream stat(entry.path() / "stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const std::size_t open = text.find('('), close = text.rfind(')');
            if (open == std::string::npos || close == std::string::npos)
                continue;
            std::istringstream fields(text.substr(close + 2));
            std::string state;
            pid_t parent = 0;
            if (fields >> state >> parent)
                all.push_back({{std::stoi(process), text.substr(open + 1, close - open - 1)}, parent});
        }
        std::vector<Process> found;
        std::vector<pid_t> parents{pid_};
        while (!parents.empty()) {
            const pid_t parent = parents.back();
            parents.pop_back();
            for (const auto& [process, itsParent] : all)
                if (itsParent == parent) {
                    found.push_back(process);
                    parents.push_back(process.pid);
                }
        }
        return found;
    }
    bool HasChildProcess(const std::string& name) const
    {
        const std::vector<Process> processes = Descendants();
        return std::any_of(processes.begin(), processes.end(),
                           [&name](const Process& process) { return process.name == name; });
    }
    // The resident memory of the program (without its child processes), in MB.
    double ResidentMegabytes() const { return ResidentMegabytesOf(pid_); }
    static double ResidentMegabytesOf(pid_t pid)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stod(line.substr(6)) / 1024;
        return 0;
    }
    double LongestStallMs(Clock::time_point from, Clock::time_point to)
    {
        return meter_ ? meter_->LongestMs(from, to) : 0;
    }
    // Seconds until the program ended by itself (after File > Exit, or a signal); throws past
    // `bound`.
    double WaitForEnd(std::chrono::seconds bound)
    {
        const auto started = Clock::now();
        meter_.reset();
        while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
            if (Clock::now() - started > bound)
                throw std::runtime_error("the program did not end");
            std::this_thread::sleep_for(5ms);
        }
        pid_ = -1;
        return SecondsSince(started);
    }
    void Signal(int signalNumber) { kill(pid_, signalNumber); }
    // The end of a session: SIGTERM, and the exit in full.
    void Terminate()
    {
        meter_.reset();
        connection_.Close();
        kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + 600s;
        while (waitpid(pid_, nullptr, WNOHANG) != pid_) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        pid_ = -1;
    }

private:
    // User and system time of the process so far (/proc/PID/stat, fields 14 and 15).
    double CpuSeconds() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int index = 3; index <= 15 && fields >> field; ++index)
            if (index >= 14)
                ticks += std::stod(field);
        return ticks / double(sysconf(_SC_CLK_TCK));
    }

    ThreadTimes GuiThreadTimes() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/schedstat");
        double running = 0, waiting = 0;
        stat >> running >> waiting;
        return {running / 1e9, waiting / 1e9};
    }

    static pid_t Spawn(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment,
                       const std::filesystem::path& outputFile)
    {
        const auto pointers = [](const std::vector<std::string>& texts) {
            std::vector<char*> list;
            for (const std::string& text : texts)
                list.push_back(const_cast<char*>(text.c_str()));
            list.push_back(nullptr);
            return list;
        };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        const int failed = posix_spawn(&pid, arguments.front().c_str(), &actions, nullptr,
                                       pointers(arguments).data(), pointers(environment).data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed)
            throw std::runtime_error("cannot start " + arguments.front());
        return pid;
    }

    std::filesystem::path socketPath_;
    Clock::time_point started_;
    double startCpuSeconds_ = 0;
    ThreadTimes startGuiThread_;
    pid_t pid_ = -1;
    Connection connection_;
    std::unique_ptr<StallMeter> meter_;
};

} // namespace benchdriver
