// links: pursuivo_enginethreads pursuivo_deliverydaemon pursuivo_senddaemon pursuivo_receivedaemon
// A broadcast through the assembled engine, as the application runs it:
//
//   engine_broadcast_bench N [--no-python]
//
// Starts Postfix's smtp-sink on a loopback port, makes a fresh data folder (under TMPDIR) with an
// outgoing SMTP account aimed at it, a list sending through that account and a job of N
// recipients with ten merge fields each, then starts the engine with its own pacing and waits
// until every message is reported sent. Printed: the messages per second beside the rate the
// scheduler's pacing allows, the CPU milliseconds and context switches of the whole process per
// message, and the peak memory. Then bench/smtp_broadcast.py sends the same messages from the
// same member rows with Python's smtplib and email packages to the same sink, and its CPU per
// message is printed beside ours.
//
// Run on a RelWithDebInfo build without sanitizers, from the source folder:
//   build-rel/bench/engine_broadcast_bench 1000
#include "datalayer/CMailingList.h"
#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"
#include "engine/EngineRegistry.h"
#include "engine/EngineThreads.h"
#include "engine/TemplateRepository.h"
#include "enginethreads/EngineAssembly.h"
#include "enginethreads/SendDaemonStore.h"
#include "jobdaemon/JobManager.h"
#include "jobdaemon/JobManagerStore.h"
#include "jobdaemon/OutgoingMailScheduler.h"
#include "mime/Message.h"
#include "senddaemon/SendDaemon.h"
#include "senddaemon/SendDaemonEvents.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Run drives the measurement: it starts the sink, installs the engine, creates the job and waits
// until the send events account for every recipient. SentCounter is the way back from the engine:
// the events raise its counters and the main thread polls them. CPU time and context switches are
// differences of process totals around that wait, so creating the job is left out. MakeMember
// supplies both the job's recipients and the rows for Python, which keeps the two senders on the
// same data. Failing helpers throw, and main reports the error and removes the scratch folder.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The order is that of Member::fields, since CreateBroadcast pairs the two by index; a field added
// to one needs its counterpart in the other.
const char* const FieldNames[] = {"City",  "Country", "Company", "Plan", "Since",
                                  "Score", "Phone",   "Street",  "Zip",  "Referrer"};
// MakeMember picks with index % 7, so the divisor has to follow the length of this array.
const char* const Cities[] = {"Berlin", "Hamburg", "München", "Köln", "Wien", "Zürich", "Graz"};

struct Member {
    std::string name;
    std::string email;
    std::vector<std::string> fields;
};

// The result depends on the index alone, so separate calls for the job and for the Python rows
// agree. Index 10 gives Köln (10 % 7 = 3), Deutschland, Company 10, Basic and 2019-02-15. The
// month digit stays within 1 to 9 and the Zip within 10000 to 99998, so their widths never change.
Member MakeMember(int index)
{
    const std::string number = std::to_string(index);
    return {"Member " + number + " Sample",
            "member" + number + "@example.org",
            {Cities[index % 7], index % 3 ? "Deutschland" : "Österreich",
             "Company " + std::to_string(index % 997), index % 2 ? "Gold" : "Basic",
             "2019-0" + std::to_string(1 + index % 9) + "-15", std::to_string(index % 100),
             "+49 30 " + std::to_string(1000000 + index), "Hauptstraße " + std::to_string(1 + index % 200),
             std::to_string(10000 + index % 89999), "ref-" + std::to_string(index % 31)}};
}

// Full-Name and Email are not in FieldNames and are not set as merge variables here; the job gets
// name and address as separate arguments of AddRecipient. City and Country occur twice, so the
// text holds 14 placeholders in all.
std::string Body()
{
    std::string body = "Dear $(Full-Name),\n\nthis month's news for our members in $(City), $(Country).\n\n";
    for (const char* field : FieldNames)
        body += std::string(field) + ": $(" + field + ")\n";
    body += "\nYour address on file: $(Email)\n\n";
    for (int line = 0; line < 12; ++line)
        body += "A paragraph of the newsletter that every member reads in the same words, line " +
                std::to_string(line) + ".\n";
    return body;
}

// The counters are atomic because the events can arrive on engine threads while the main thread
// reads them. The object lives on Run's stack, so it has to be removed as a handler before Run
// returns.
class SentCounter final : public SendDaemon::ISendDaemon_SendMessageEvents {
public:
    void SendDaemon_OnSendComplete(const std::string&, const std::string&, const std::string&,
                                   const std::string&) override
    {
        ++sent;
    }
    // Failures count towards the total that Run waits for; without them one failed recipient would
    // keep the wait from ending.
    void SendDaemon_OnSendError(const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&) override
    {
        ++failed;
    }
    void SendDaemon_OnThreadStart() override {}
    void SendDaemon_OnThreadExit() override {}

    std::atomic<int> sent{0};
    std::atomic<int> failed{0};
};

int FreeLoopbackPort()
{
    // The address keeps port 0, which makes bind choose a free port, and getsockname reads back
    // which one it was. The socket is closed again so that the sink can bind the port itself.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free loopback port");
    close(fd);
    return ntohs(address.sin_port);
}

// The arguments are taken by value because argv needs modifiable pointers into strings that live
// through the call. posix_spawn does not search PATH, so the first argument has to be a path to
// the program. The child inherits this process's environment, and the caller has to wait for it.
pid_t Spawn(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error(arguments[0] + " could not be started");
    return child;
}

bool CanConnect(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// Postfix's smtp-sink on the port, killed with the object.
class Sink {
public:
    explicit Sink(int port)
    {
        std::vector<std::string> arguments = {"/usr/sbin/smtp-sink"};
        if (getuid() == 0)
            arguments.insert(arguments.end(), {"-u", "nobody"}); // it drops root rights to that user
        arguments.insert(arguments.end(), {"127.0.0.1:" + std::to_string(port), "1000"});
        pid_ = Spawn(arguments);
        // Up to 100 tries 50 ms apart, about 5 seconds, give the sink time to listen before the
        // engine makes its first connection.
        for (int attempt = 0; attempt < 100 && !CanConnect(port); ++attempt)
            std::this_thread::sleep_for(50ms);
    }
    ~Sink()
    {
        kill(pid_, SIGTERM);
        // Reaps the child, so that no zombie is left and the sink has ended when the destructor
        // returns.
        waitpid(pid_, nullptr, 0);
    }
    // A copy would signal and wait for the same process a second time.
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

private:
    pid_t pid_;
};

double CpuSeconds()
{
    // RUSAGE_SELF covers all threads of this process, but not the sink or the Python sender, which
    // are child processes.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Voluntary and involuntary context switches of all the process's threads.
long ContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// The value is a high-water mark since the process started, so it includes creating the job. Linux
// reports it in kilobytes, hence the division by 1024.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The account, the list and the job of `count` recipients.
void CreateBroadcast(EngineRegistry& registry, int port, int count)
{
    SendDaemon::CSendDaemon& daemon = GetRegistrySendDaemon(registry);
    // AddAccount fills in the id, by which the settings below and the list then refer to the
    // account.
    std::string account;
    if (!daemon.AddAccount(account))
        throw std::runtime_error("no account: " + GetLastErrorMessage());
    // The map is walked in key order, so the values are set as HostName, Port, SendMethod,
    // Timeout, not as written here.
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"SendMethod", "SmtpMessageSender3"}, {"HostName", "127.0.0.1"},
             {"Port", std::to_string(port)}, {"Timeout", "30"}}) {
        if (!daemon.SetAccountValue(account, key, value))
            throw std::runtime_error("cannot set " + key + ": " + GetLastErrorMessage());
    }
    DataLayer::CMailingLists& lists = registry.GetMailingLists();
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    list.SetName("Bench News");
    list.SetOutgoingAccountIds(account);

    CMessage message;
    message.SetFrom("Bench List <list@example.org>");
    message.SetSubject("News for $(First-Name) in $(City)");
    message.SetBody(Body(), false);
    // The template is saved first because the job is created from its URI.
    const std::string uri = registry.GetTemplateRepository().SaveNewTemplate(message);
    auto job = JobDaemon::GetJobManager(registry).CreateRegularJob("Bench broadcast", uri);
    // The job is tied to the list by its guid, and the outgoing account is set on the list, not on
    // the job.
    job->SetSourceListGuids(StringList(list.GetGuid(), " "));
    for (int index = 0; index < count; ++index) {
        Member member = MakeMember(index);
        // The merge variables are shared state: each recipient starts from an empty set, and
        // SaveVariables then captures the ten values for AddRecipient.
        ClearVariables();
        for (std::size_t field = 0; field < member.fields.size(); ++field)
            SetLiteralVariable(FieldNames[field], member.fields[field], false);
        job->AddRecipient(member.email, member.name, SaveVariables(), false);
    }
    job->Save();
    // Leaves none of the last member's values behind for the engine run that follows.
    ClearVariables();
}

// What the scheduler's pacing allows: each pass takes up to the queue's capacity of recipients
// at 8 pacing units each, and the job daemon thread rests a second between passes.
double PacedRate()
{
    constexpr double capacity = 150;
    const double unit = std::chrono::duration<double>(JobDaemon::OutgoingMailScheduler::DefaultPacingUnit).count();
    // One pass lasts 150 * 8 units plus the second of rest. With a unit of 1 ms, for example, that
    // is 2.2 s for 150 messages, or about 68 per second; however small the unit, the rate stays
    // below 150 per second.
    return capacity / (capacity * 8 * unit + 1.0);
}

// Each row has 12 tab-separated columns: name, address and the ten values in FieldNames order.
// MakeMember puts no tab or line break into a value, so nothing needs quoting.
void WriteMemberRows(const fs::path& file, int count)
{
    std::ofstream rows(file, std::ios::binary);
    for (int index = 0; index < count; ++index) {
        Member member = MakeMember(index);
        rows << member.name << '\t' << member.email;
        for (const std::string& value : member.fields)
            rows << '\t' << value;
        rows << '\n';
    }
}

fs::path FindScript(const char* executable)
{
    const fs::path relative = fs::path("bench") / "smtp_broadcast.py";
    if (fs::exists(relative))
        return fs::absolute(relative);
    // Three levels up from the program: build-rel/bench/engine_broadcast_bench leads to the folder
    // that holds build-rel.
    fs::path beside = fs::absolute(executable).parent_path().parent_path().parent_path() / relative;
    if (fs::exists(beside))
        return beside;
    throw std::runtime_error("bench/smtp_broadcast.py not found; run from the source folder");
}

// The CPU seconds per message that the script reports.
double RunPythonSender(const fs::path& script, const fs::path& rows, int port, const fs::path& report)
{
    pid_t child = Spawn({"/usr/bin/python3", script.string(), rows.string(), "127.0.0.1",
                         std::to_string(port), report.string()});
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit code, so WIFEXITED is tested before the code is read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the Python sender failed");
    // Read only after the child has ended, when the report is complete.
    std::ifstream input(report);
    double cpuPerMessage = 0;
    input >> cpuPerMessage;
    return cpuPerMessage;
}

int Run(int count, bool python, const fs::path& root, const char* executable)
{
    // Both variables are set before the registry is first used, so that the run works on the
    // scratch folder and not on the user's own data.
    setenv("PURSUIVO_DATA_DIR", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    const int port = FreeLoopbackPort();
    // Lives until Run returns or throws, so it serves the engine first and the Python sender after
    // it.
    Sink sink(port);

    EngineRegistry& registry = EngineRegistry::Instance();
    // Has to precede CreateBroadcast, which asks the registry for the send daemon and the job
    // manager.
    InstallEngine(registry);
    // A check every 600 minutes that has just completed: only the side threads work.
    SetSettingInt(1, Settings::Service::UsePeriod);
    SetSettingInt(600, Settings::Service::Period);
    SetSettingInt(static_cast<std::int32_t>(std::time(nullptr)), Settings::Service::LastCompleted);
    auto start = Clock::now();
    CreateBroadcast(registry, port, count);
    std::printf("job of %d recipients with ten merge fields made in %.1f s\n", count,
                std::chrono::duration<double>(Clock::now() - start).count());

    SentCounter counter;
    // Registered before the engine starts, so that no send event is missed.
    GetRegistrySendDaemon(registry).AddEventHandler(&counter);
    const double cpuBefore = CpuSeconds();
    const long switchesBefore = ContextSwitches();
    start = Clock::now();
    GetEngine().Restart(false);
    // Polling at this interval costs little CPU but can add up to 100 ms to the measured time,
    // which matters only for very short runs.
    while (counter.sent + counter.failed < count)
        std::this_thread::sleep_for(100ms);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Read before StopAll, so the work of shutting down is not charged to the messages.
    const double cpuPerMessage = (CpuSeconds() - cpuBefore) / count;
    const double switchesPerMessage = static_cast<double>(ContextSwitches() - switchesBefore) / count;
    // The order matters: the engine stops first, then the handler goes, and the stores close last,
    // when the engine no longer needs them.
    GetEngine().StopAll(false);
    GetRegistrySendDaemon(registry).RemoveEventHandler(&counter);
    registry.CloseStores();

    const double rate = count / seconds;
    std::printf("%d sent, %d failed in %.1f s\n", counter.sent.load(), counter.failed.load(), seconds);
    std::printf("rate: %.1f messages/s, %.0f%% of the %.1f/s the pacing allows\n", rate,
                100 * rate / PacedRate(), PacedRate());
    std::printf("CPU: %.2f ms per message\n", cpuPerMessage * 1000);
    std::printf("context switches: %.1f per message\n", switchesPerMessage);
    std::printf("peak memory: %.1f MB\n", PeakMegabytes());
    // Python starts only after the engine has stopped, so the two do not compete for the processor
    // or the sink.
    if (python) {
        const fs::path rows = root / "members.tsv";
        WriteMemberRows(rows, count);
        const double pythonCpu = RunPythonSender(FindScript(executable), rows, port, root / "python.txt");
        // The factor is our CPU time divided by Python's: 2 ms against 4 ms prints 0.50x, and
        // below 1 means ours is cheaper.
        std::printf("python smtplib + email: %.2f ms CPU per message; ours is %.2fx of it\n",
                    pythonCpu * 1000, cpuPerMessage / pythonCpu);
    }
    return counter.failed > 0 ? 1 : 0;
}

} // namespace

// Exits with 0 when no send failed, 1 when at least one did, and 2 for wrong usage, a missing
// scratch folder or an exception.
int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // progress shows in a log as it happens
    // atoi returns 0 for text that is not a number, so such an argument ends in the usage message
    // like a missing one.
    const int count = argc >= 2 ? std::atoi(argv[1]) : 0;
    const bool python = !(argc >= 3 && std::string(argv[2]) == "--no-python");
    if (count <= 0 || argc > 3) {
        std::fprintf(stderr, "usage: %s N [--no-python]\n", argv[0]);
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "engine_broadcast_bench.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path root = pattern;
    // Stays 2 when Run throws, since the assignment is then never reached.
    int status = 2;
    try {
        status = Run(count, python, root, argv[0]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "engine_broadcast_bench: %s\n", error.what());
    }
    // By now Run has ended the sink. A failed removal is ignored, so that it cannot replace the
    // status of the run.
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
