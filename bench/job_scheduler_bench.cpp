// links: pursuivo_jobdaemon
// A broadcast through the job store at real sizes: a job of N recipients (default 100,000), each
// with ten merge fields, filled through the job manager, then scheduled by the outgoing scheduler
// (pacing 0, no throttle rule) and composed through the engine's outgoing mail queue into ".eml"
// files of a queue folder, tick after tick until every recipient is queued. Reported: the rate of
// filling and of scheduling with composing, and the process's peak memory. The job is streamed,
// never held whole, so the peak must not grow with N (run with --recipients 1000000).
//
// In the same run, bench/render_messages.py renders the same personalised messages from the same
// member rows into files with Python's standard `email` package, as the yardstick.
//
// The stand-in transport writes each message with one plain write (no sync, as the script) and
// tells the queue that nothing waits, as if senders took every message at once.
//
// Run on a RelWithDebInfo build without sanitizers:
//   build-rel/bench/job_scheduler_bench [--recipients N] [--folder DIR] [--no-python]
#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"
#include "engine/OutgoingMailQueue.h"
#include "engine/TemplateRepository.h"
#include "jobdaemon/JobManager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const FieldNames[] = {"City",    "Country", "Company", "Plan",   "Since",
                                  "Score",   "Phone",   "Street",  "Zip",    "Referrer"};
const char* const Cities[] = {"Berlin", "Hamburg", "München", "Köln", "Wien", "Zürich", "Graz"};

// One member row: name, address and the ten field values.
struct Member {
    std::string name;
    std::string email;
    std::vector<std::string> fields;
};

Member MakeMember(int index)
{
    Member member;
    member.name = "Member " + std::to_string(index) + " Sample";
    member.email = "member" + std::to_string(index) + "@example.org";
    member.fields = {Cities[index % 7],
                     index % 3 ? "Deutschland" : "Österreich",
                     "Company " + std::to_string(index % 997),
                     index % 2 ? "Gold" : "Basic",
                     "2019-0" + std::to_string(1 + index % 9) + "-15",
                     std::to_string(index % 100),
                     "+49 30 " + std::to_string(1000000 + index),
                     "Hauptstraße " + std::to_string(1 + index % 200),
                     std::to_string(10000 + index % 89999),
                     "ref-" + std::to_string(index % 31)};
    return member;
}

const char* const Subject = "News for $(First-Name) in $(City)";
std::string Body()
{
    std::string body = "Dear $(Full-Name),\n\nthis month's news for our members in $(City), "
                       "$(Country).\n\n";
    for (const char* field : FieldNames)
        body += std::string(field) + ": $(" + field + ")\n";
    body += "\nYour address on file: $(Email)\n\n";
    for (int line = 0; line < 12; ++line)
        body += "A paragraph of the newsletter that every member reads in the same words, "
                "line " +
                std::to_string(line) + ".\n";
    return body;
}

// The outbox of one account as plain files.
class FolderTransport : public IOutgoingTransport {
public:
    explicit FolderTransport(fs::path folder) : folder_(std::move(folder))
    {
        fs::create_directories(folder_ / "bench");
    }

    bool GetAccountIds(std::vector<std::string>& ids) override
    {
        ids = {"bench"};
        return true;
    }
    bool QueueMessage(const std::string& accountId, const std::string& text) override
    {
        std::string name = (folder_ / accountId / (std::to_string(++written_) + ".eml")).string();
        int file = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (file < 0)
            return false;
        bool whole = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(file);
        return whole;
    }
    bool QueuePriorityMessage(const std::string& accountId, const std::string& text) override
    {
        return QueueMessage(accountId, text);
    }
    bool GetQueuedMessageCount(const std::string&, std::size_t& count) override
    {
        count = 0;
        return true;
    }
    bool ForEachQueuedMessageFile(const std::string&, const FileVisitor&) override { return true; }
    void AddSendEventHandler(IOutgoingSendEvents&) override {}
    void RemoveSendEventHandler(IOutgoingSendEvents&) override {}

    long long Written() const { return written_; }

private:
    fs::path folder_;
    long long written_ = 0;
};

double Seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The member rows for the script: name, address, then the ten values, tab-separated.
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

// Runs the script and returns the seconds it reports for rendering and writing.
double RunPythonRenderer(const fs::path& script, const fs::path& rows, const fs::path& out)
{
    fs::create_directories(out);
    fs::path report = out.parent_path() / "python-seconds.txt";
    std::vector<std::string> arguments = {"/usr/bin/python3", script.string(), rows.string(),
                                          out.string(), report.string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("python3 could not be started");
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the Python renderer failed");
    std::ifstream input(report);
    double seconds = 0;
    input >> seconds;
    return seconds;
}

// bench/render_messages.py of the source tree: below the working folder, or two folders above the
// executable (a build folder inside the tree).
fs::path FindScript(const char* executable)
{
    const fs::path relative = fs::path("bench") / "render_messages.py";
    if (fs::exists(relative))
        return fs::absolute(relative);
    fs::path beside = fs::absolute(executable).parent_path().parent_path().parent_path() / relative;
    if (fs::exists(beside))
        return beside;
    throw std::runtime_error("bench/render_messages.py not found; run from the source folder");
}

struct Options {
    int recipients = 100'000;
    fs::path folder;
    bool python = true;
};

Options ReadOptions(int argc, char** argv)
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument == "--recipients" && index + 1 < argc)
            options.recipients = std::atoi(argv[++index]);
        else if (argument == "--folder" && index + 1 < argc)
            options.folder = argv[++index];
        else if (argument == "--no-python")
            options.python = false;
        else
            throw std::runtime_error("usage: job_scheduler_bench [--recipients N] [--folder DIR] "
                                     "[--no-python]");
    }
    if (options.folder.empty()) {
        std::string pattern = (fs::temp_directory_path() / "pursuivo-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        options.folder = pattern;
    }
    return options;
}

void FillJob(JobDaemon::JobManager& manager, const std::string& templateUri, int count)
{
    auto job = manager.CreateRegularJob("Message to Subscribers: bench", templateUri);
    job->SetOutAccountIds(StringList("bench", " "));
    for (int index = 0; index < count; ++index) {
        Member member = MakeMember(index);
        ClearVariables();
        for (std::size_t field = 0; field < member.fields.size(); ++field)
            SetLiteralVariable(FieldNames[field], member.fields[field], false);
        job->AddRecipient(member.email, member.name, SaveVariables(), false);
    }
    job->Save();
    ClearVariables();
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options options = ReadOptions(argc, argv);
        const fs::path folder = options.folder;
        fs::create_directories(folder);
        std::printf("folder: %s, recipients: %d\n", folder.c_str(), options.recipients);

        TemplateRepository templates(folder / "messages.db3");
        CMessage message;
        message.SetFrom("Bench List <list@example.org>");
        message.SetSubject(Subject);
        message.SetBody(Body(), false);
        const std::string templateUri = templates.SaveNewTemplate(message);

        FolderTransport transport(folder / "Outbox");
        OutgoingMailQueue queue(transport);
        queue.SetCapacity(2000);
        JobDaemon::JobManager manager(folder / "jobs.db3", templates, queue);
        manager.SetSchedulerPacing(std::chrono::milliseconds(0));

        auto start = Clock::now();
        FillJob(manager, templateUri, options.recipients);
        const double fillSeconds = Seconds(start);
        std::printf("job filled: %.2f s (%.0f recipients/s)\n", fillSeconds,
                    options.recipients / fillSeconds);

        start = Clock::now();
        int ticks = 0;
        while (transport.Written() < options.recipients) {
            long long before = transport.Written();
            manager.RunScheduler();
            ++ticks;
            if (transport.Written() == before)
                throw std::runtime_error("a tick queued nothing");
        }
        const double scheduleSeconds = Seconds(start);
        const double rate = options.recipients / scheduleSeconds;
        std::printf("scheduled and composed: %.2f s in %d ticks, %.0f messages/s\n",
                    scheduleSeconds, ticks, rate);
        std::printf("peak memory: %.1f MB\n", PeakMegabytes());

        if (options.python) {
            const fs::path rows = folder / "members.tsv";
            WriteMemberRows(rows, options.recipients);
            const fs::path script = FindScript(argv[0]);
            double pythonSeconds = RunPythonRenderer(script, rows, folder / "python");
            double pythonRate = options.recipients / pythonSeconds;
            std::printf("python email package: %.2f s, %.0f messages/s; ratio %.1fx\n",
                        pythonSeconds, pythonRate, rate / pythonRate);
        }
        if (options.folder.string().find("pursuivo-bench-") != std::string::npos)
            fs::remove_all(folder);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "job_scheduler_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
