// links: Qt6::Core
// runs: pursuivo
// help_bench [LABEL=PROGRAM...]: what opening help costs a person in the real program, this
// build's beside each PROGRAM (another build's), the runs interleaved. Run it under an X server of
// its own:
//     xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/help_bench before=OTHER/pursuivo
// The desktop has no browser (xdg-mime names none), so help shows in the program's own window.
// Each run starts each program in a home of its own and measures:
//  1. its resident memory once it was left alone 8 s;
//  2. F1 in the main window until the help window shows the main window's topic (the window is
//     made then), and the longest time the program did not answer meanwhile;
//  3. F1 in the help window until it shows the contents (the window is there);
//  4. its resident memory with help open.
// HELP_BENCH_RUNS=N sets the runs (default 7).
#include "BenchDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using benchdriver::Clock;
using benchdriver::Home;
using benchdriver::Program;
using namespace std::chrono_literals;

constexpr auto kLeftAlone = 8s;

struct Measured {
    std::string label;
    std::filesystem::path executable;
    std::vector<double> idleMb, firstMs, firstStallMs, againMs, openMb;
};

int Runs()
{
    const char* given = std::getenv("HELP_BENCH_RUNS");
    return given ? std::max(1, std::atoi(given)) : 7;
}

// xdg-mime and xdg-open of a desktop where no program shows web pages, first in PATH.
void InstallDesktopWithoutBrowser(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    for (const auto& [name, body] : {std::pair{"xdg-mime", "exit 0\n"}, {"xdg-open", "exit 3\n"}}) {
        std::ofstream(folder / name) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
    }
    const std::string path = folder.string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
}

// Milliseconds from F1 in `target` until the help window shows `page`; the longest stall meanwhile
// goes to `stallMs`.
double PressF1Until(Program& program, const QString& target, const QString& page, double& stallMs)
{
    const auto started = Clock::now();
    program.Expect({{"op", "shortcut"}, {"target", target}, {"keys", "F1"}});
    program.WaitUntil(
        "helpWindow/helpBrowser",
        [&page](const QJsonObject& state) {
            return state["visible"].toBool() && state["url"].toString().endsWith("/help/" + page);
        },
        1ms);
    const auto ended = Clock::now();
    stallMs = program.LongestStallMs(started, ended);
    return std::chrono::duration<double, std::milli>(ended - started).count();
}

void MeasureRun(Measured& measured, const std::filesystem::path& root)
{
    std::filesystem::remove_all(root);
    const Home home(root);
    Program program(measured.executable, home);
    program.WaitForMainWindow();
    std::this_thread::sleep_for(kLeftAlone);
    measured.idleMb.push_back(program.ResidentMegabytes());
    double stall = 0;
    measured.firstMs.push_back(PressF1Until(program, "mainFrame", "IDR_MAINFRAME.htm", stall));
    measured.firstStallMs.push_back(stall);
    measured.againMs.push_back(PressF1Until(program, "helpWindow", "index.htm", stall));
    measured.openMb.push_back(program.ResidentMegabytes());
    program.Terminate();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void Print(const std::vector<Measured>& programs)
{
    const auto row = [&programs](const char* name, std::vector<double> Measured::*values,
                                 const char* unit) {
        std::printf("%-40s", name);
        for (const Measured& measured : programs) {
            const std::vector<double>& all = measured.*values;
            char cell[96];
            std::snprintf(cell, sizeof cell, "%.1f %s (%.1f-%.1f)", Median(all), unit,
                          *std::min_element(all.begin(), all.end()),
                          *std::max_element(all.begin(), all.end()));
            std::printf(" | %-28s", cell);
        }
        std::printf("\n");
    };
    std::printf("%zu runs, interleaved; medians (ranges)\n%-40s", programs.front().idleMb.size(),
                "");
    for (const Measured& measured : programs)
        std::printf(" | %-28s", measured.label.c_str());
    std::printf("\n");
    row("resident memory, left alone 8 s", &Measured::idleMb, "MB");
    row("F1: the help window made and shown", &Measured::firstMs, "ms");
    row("  the longest time it did not answer", &Measured::firstStallMs, "ms");
    row("F1 in help: the contents shown", &Measured::againMs, "ms");
    row("resident memory, help open", &Measured::openMb, "MB");
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "help_bench: no X display; run it under xvfb-run\n");
        return 1;
    }
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("help_bench." + std::to_string(getpid()));
    std::filesystem::remove_all(scratch);
    const char* given = std::getenv("PURSUIVO_PROGRAM");
    std::vector<Measured> programs(1);
    programs[0].label = "this build";
    programs[0].executable = given ? given : PURSUIVO_PROGRAM;
    for (int index = 1; index < argc; ++index) {
        const std::string other = argv[index];
        const std::size_t equals = other.find('=');
        Measured& measured = programs.emplace_back();
        measured.label = other.substr(0, equals);
        measured.executable = equals == std::string::npos ? other : other.substr(equals + 1);
    }
    try {
        InstallDesktopWithoutBrowser(scratch / "bin");
        for (int run = 0; run < Runs(); ++run)
            for (std::size_t index = 0; index < programs.size(); ++index)
                MeasureRun(programs[index], scratch / ("home" + std::to_string(index)));
        Print(programs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "help_bench: %s (the programs' output: %s)\n", error.what(),
                     scratch.c_str());
        return 1;
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
