// links: Qt6::Core
// runs: pursuivo
// dialup_bench: what a dial-up helper that misbehaves costs a person in the real program (this
// build's, or $PURSUIVO_PROGRAM). Run it under an X server of its own:
//     xvfb-run -a -s "-screen 0 1280x1024x24" build-rel/bench/dialup_bench
// Each case runs the program in a home of its own, set to dial before every cycle and hang up
// after it through a helper script that never returns for one option:
//  1. the exit's time, from Yes in File > Exit's question (or the SIGTERM) to the end of the
//     process, with a -dial that never returns, one that also ignores SIGTERM, and a -hangup that
//     never returns and ignores SIGTERM;
//  2. Cancel of the Options sheet while -list never returns and ignores SIGTERM: the time until
//     the main window is alone again, and the longest GUI stall meanwhile;
//  3. the Dial-up page over a -list that writes 1 MiB: 524,288 one-letter names, and random
//     bytes, beside one of two names: the time from showing the page until it takes clicks
//     again, the longest GUI stall meanwhile, and the rows shown.
// The GUI stall is the longest round trip of a request sent every 50 ms (BenchDriver.h).
#include "BenchDriver.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

using benchdriver::Clock;
using benchdriver::Home;
using benchdriver::Program;
using namespace std::chrono_literals;

std::filesystem::path ProgramPath()
{
    const char* given = std::getenv("PURSUIVO_PROGRAM");
    return given ? given : PURSUIVO_PROGRAM;
}

// With "hang<option>" beside it, the option notes "$$" in "pids" and never ends (ignoring
// SIGTERM with "ignore-term" there); "-list" writes the file "list".
const char* const kHelper = R"sh(#!/bin/sh
here=$(dirname "$0")
if [ -f "$here/hang$1" ]; then
    [ -f "$here/ignore-term" ] && trap '' TERM
    echo $$ >> "$here/pids"
    exec sleep 600
fi
[ "$1" = -list ] && cat "$here/list"
exit 0
)sh";

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A new home under `scratch` whose program dials "Office ISP" before each cycle through the
// helper, with `files` beside the helper.
Home MakeHome(const std::filesystem::path& scratch, const std::vector<std::string>& files)
{
    static int made = 0;
    const std::filesystem::path root = scratch / ("home" + std::to_string(++made));
    Home home(root);
    const std::filesystem::path helper = root / "helper";
    WriteFile(helper, kHelper);
    std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
    for (const std::string& file : files)
        WriteFile(root / file, "");
    WriteFile(home.DataFolder() / "Zoba.cfg", "[Execution]\nConfigured=1\n[Connection]\n"
                                              "DialUpHelper=" + helper.string() +
                                                  "\nDial=2\nDefault=Office ISP\nHangUp=1\n");
    return home;
}

void WaitForFile(const std::filesystem::path& file)
{
    const auto deadline = Clock::now() + 120s;
    while (!std::filesystem::exists(file)) {
        if (Clock::now() > deadline)
            throw std::runtime_error("no " + file.string());
        std::this_thread::sleep_for(5ms);
    }
}

double ExitSeconds(const std::filesystem::path& scratch, const std::vector<std::string>& files,
                   bool bySignal)
{
    const Home home = MakeHome(scratch, files);
    Program program(ProgramPath(), home);
    program.WaitForMainWindow();
    WaitForFile(home.root / "pids");
    if (bySignal) {
        program.Signal(SIGTERM);
    } else {
        program.Click("actionExit");
        program.WaitForWidget("Yes");
        program.Click("Yes");
    }
    return program.WaitForEnd(600s);
}

void OpenOptions(Program& program)
{
    program.Click("actionOptions");
    program.WaitForWidget("optionsSheet/pages");
}

void MeasureCancel(const std::filesystem::path& scratch)
{
    const Home home = MakeHome(scratch, {"hang-list", "ignore-term"});
    Program program(ProgramPath(), home);
    program.WaitForMainWindow();
    OpenOptions(program);
    program.ShowTab("optionsSheet/pages", "Dial-up");
    WaitForFile(home.root / "pids");
    const auto started = Clock::now();
    program.Click("optionsSheet/cancel");
    program.WaitForMainWindowAlone();
    const auto ended = Clock::now();
    std::printf("%-52s %8.3f s  stall %6.0f ms\n", "Cancel of the sheet, -list ignores SIGTERM",
                std::chrono::duration<double>(ended - started).count(),
                program.LongestStallMs(started, ended));
    program.Terminate();
}

void MeasureFlood(const std::filesystem::path& scratch, const char* name, const std::string& list)
{
    const Home home = MakeHome(scratch, {});
    WriteFile(home.root / "list", list);
    Program program(ProgramPath(), home);
    program.WaitForMainWindow();
    OpenOptions(program);
    const auto started = Clock::now();
    program.ShowTab("optionsSheet/pages", "Dial-up");
    program.WaitForWidget("optionsSheet/addConnection");
    const auto ended = Clock::now();
    const int rows = program.State("optionsSheet/connectionList")["rows"].toInt();
    std::printf("%-52s %8.3f s  stall %6.0f ms  rows %d\n", name,
                std::chrono::duration<double>(ended - started).count(),
                program.LongestStallMs(started, ended), rows);
    program.Terminate();
}

} // namespace

int main()
{
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "dialup_bench: no X display; run it under xvfb-run\n");
        return 1;
    }
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("dialup_bench." + std::to_string(getpid()));
    std::filesystem::remove_all(scratch);
    try {
        const struct {
            const char* name;
            std::vector<std::string> files;
            bool bySignal;
        } exits[] = {
            {"exit, -dial never returns", {"hang-dial"}, false},
            {"exit, -dial ignores SIGTERM", {"hang-dial", "ignore-term"}, false},
            {"SIGTERM, -dial ignores SIGTERM", {"hang-dial", "ignore-term"}, true},
            {"exit, -hangup ignores SIGTERM", {"hang-hangup", "ignore-term"}, false},
        };
        for (const auto& exit : exits)
            std::printf("%-52s %8.3f s\n", exit.name,
                        ExitSeconds(scratch, exit.files, exit.bySignal));
        MeasureCancel(scratch);
        MeasureFlood(scratch, "-list of 2 names (the page alone)", "Office ISP\nHome Modem\n");
        std::string names;
        for (int line = 0; line < 524288; ++line)
            names += "x\n";
        MeasureFlood(scratch, "-list of 524,288 names (1 MiB)", names);
        std::string noise(1 << 20, '\0');
        std::mt19937 random(7);
        for (char& byte : noise)
            byte = static_cast<char>(random());
        MeasureFlood(scratch, "-list of 1 MiB of random bytes", noise);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dialup_bench: %s (the program's output: %s)\n", error.what(),
                     scratch.c_str());
        return 1;
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
