/*
 * Runs dnsmasq as a child process on a loopback port and hands its address and log to the test.
 * The constructor writes the configuration once, then tries up to five ports through StartOn,
 * which returns true only when the port accepts connections. The process id is stored only after
 * such a success, so Stop and the destructor have nothing to do for a failed attempt.
 */
#include "support/DnsmasqServer.h"

#include "support/LoopbackPorts.h"
#include "support/TestSupport.h"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

// dnsmasq changes to "nobody" when started as root unless told to stay who it is.
std::vector<std::string> IdentityArguments()
{
    std::vector<std::string> arguments;
    // An id without an entry in the user database gives null, and the option is then left out.
    if (const passwd* user = getpwuid(geteuid()))
        arguments.push_back(std::string("--user=") + user->pw_name);
    if (const group* userGroup = getgrgid(getegid()))
        arguments.push_back(std::string("--group=") + userGroup->gr_name);
    return arguments;
}

} // namespace

bool DnsmasqServer::IsInstalled()
{
    return access(kProgram, X_OK) == 0;
}

DnsmasqServer::DnsmasqServer(const std::vector<std::string>& configLines)
    : folder_(MakeScratchFolder("dnsmasq"))
{
    std::string config;
    for (const auto& line : configLines)
        config += line + "\n";
    WriteFileBytes(folder_ / "dnsmasq.conf", config);
    // Another process may take the port between the probe and dnsmasq's bind: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (StartOn(FindFreeLoopbackPort()))
            return;
    }
    throw std::runtime_error("dnsmasq did not start:\n" + Log());
}

DnsmasqServer::~DnsmasqServer()
{
    Stop();
}

std::string DnsmasqServer::Address() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

std::string DnsmasqServer::Log() const
{
    std::ifstream in(folder_ / "dnsmasq.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool DnsmasqServer::StartOn(unsigned short port)
{
    std::vector<std::string> arguments = {
        kProgram,
        "--keep-in-foreground",
        "--no-resolv",
        "--no-hosts",
        "--bind-interfaces",
        "--listen-address=127.0.0.1",
        "--port=" + std::to_string(port),
        "--conf-file=" + (folder_ / "dnsmasq.conf").string(),
        "--pid-file=",
        "--log-queries",
        "--log-facility=" + (folder_ / "dnsmasq.log").string(),
    };
    for (auto& argument : IdentityArguments())
        arguments.push_back(std::move(argument));
    std::vector<char*> argv;
    // These pointers go into the strings of `arguments`, which must not change from here until the
    // spawn.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string output = (folder_ / "dnsmasq.out").string();
    // The actions run in this order: descriptor 1 is opened on the file first, then 2 becomes a
    // copy of it.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t process = -1;
    // posix_spawn returns the error number itself, so the result is compared with 0.
    int failed = posix_spawn(&process, kProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error(std::string("cannot run ") + kProgram);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // Asked before the port is probed, because another program that took the port would accept
        // connections too. This call also reaps the ended process.
        if (waitpid(process, &status, WNOHANG) == process)
            return false; // gave up, most likely on a port taken meanwhile
        if (AcceptsConnections(port)) {
            process_ = process;
            port_ = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running after 30 seconds without answering. SIGKILL cannot be ignored, so the wait
    // that follows ends, and the constructor can try another port.
    kill(process, SIGKILL);
    waitpid(process, nullptr, 0);
    return false;
}

void DnsmasqServer::Stop()
{
    if (process_ < 0)
        return;
    kill(process_, SIGTERM);
    waitpid(process_, nullptr, 0);
    // Makes a second Stop, or the destructor after a Stop, return at once instead of signalling an
    // id that may belong to another process by then.
    process_ = -1;
}

} // namespace testsupport
