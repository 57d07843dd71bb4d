#include "gui/shell/CrashReporting.h"

#include "engine/VersionText.h"
#include "utility/files/DataFolder.h"
#include "utility/log/Log.h"
#include "utility/log/LogFile.h"

#include <boost/stacktrace.hpp>

#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Set once before the handler is installed; the handler only reads it.
char dumpPath[4096];

// Room for the handler when the crash is a stack overflow.
alignas(16) char alternateStack[64 * 1024];

void OnFatalSignal(int signalNumber)
{
    boost::stacktrace::safe_dump_to(dumpPath);
    // SA_RESETHAND restored the default action: the signal ends the process as it would have.
    raise(signalNumber);
}

std::string ReportName()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "Crash Report %Y-%m-%d %H-%M-%S.txt", &local);
    return name;
}

// A dump left by the previous run becomes a report a person can read.
void ConvertDumpOfLastRun(const std::filesystem::path& dump)
{
    std::error_code error;
    if (!std::filesystem::exists(dump, error))
        return;
    std::ifstream input(dump, std::ios::binary);
    boost::stacktrace::stacktrace trace = boost::stacktrace::stacktrace::from_dump(input);
    input.close();
    const std::filesystem::path report = dump.parent_path() / ReportName();
    std::ofstream output(report);
    output << FormatVersionText() << " ended on a fatal signal.\n\nStack of the crashing thread:\n"
           << boost::stacktrace::to_string(trace) << "\nLog file: " << GetLogFilePath().string()
           << "\n";
    output.close();
    if (output)
        std::filesystem::remove(dump, error);
    WriteLog(LogLevel::Error, "The program ended on a fatal signal last time; report: %s",
             report.c_str());
}

} // namespace

void SetupCrashReporting()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's own report of the crash says more than the stack alone.
    return;
#endif
    std::filesystem::path dump;
    try {
        dump = GetDataFolderPath() / "CrashDump.bin";
        ConvertDumpOfLastRun(dump);
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Warning, "Crash reports are off: %s", error.what());
        return;
    }
    const std::string text = dump.string();
    if (text.size() >= sizeof dumpPath)
        return;
    std::memcpy(dumpPath, text.c_str(), text.size() + 1);

    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = &OnFatalSignal;
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kFatalSignals)
        sigaction(signalNumber, &action, nullptr);
}
