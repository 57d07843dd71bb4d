// The program in the notification area: minimised into the tray and opened from it, a second
// start that brings the running program's window forward instead of starting again, and one with
// "--sendreceive" that has the running program check mail at once.
#include "journeys/ProgramDriver.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

namespace journeys {
namespace {

using namespace std::chrono_literals;

bool IsShownNormal(const QJsonObject& state)
{
    return state["visible"].toBool() && state["windowState"].toString() == "normal";
}

TEST(TrayJourney, MinimisedIntoTheTrayAndOpenedFromItsMenu)
{
    TrayHost tray;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    EXPECT_TRUE(program.WaitUntil("trayIcon", [](const QJsonObject& icon) {
        return icon["visible"].toBool();
    })) << "no icon in the notification area";
    program.CheckWindow("mainFrame", "tray-main-window.png");

    SCOPED_TRACE("minimise");
    program.ShowWindow("mainFrame", "minimized");
    EXPECT_TRUE(program.WaitUntil("mainFrame", [](const QJsonObject& state) {
        return !state["visible"].toBool();
    })) << "the minimised window did not go into the tray";

    SCOPED_TRACE("a second start while the window is in the tray");
    EXPECT_EQ(RunToEnd(home), 0);
    EXPECT_FALSE(program.Request({{"op", "state"}, {"target", "mainFrame"}})["state"]
                     .toObject()["visible"]
                     .toBool())
        << "a window in the tray stays there";

    SCOPED_TRACE("open from the tray");
    program.Click("trayOpen");
    EXPECT_TRUE(program.WaitUntil("mainFrame", [](const QJsonObject& state) {
        return IsShownNormal(state) && state["active"].toBool();
    })) << "the tray's Open did not bring the window back";
    program.CheckWindow("mainFrame", "tray-main-window-restored.png");

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(TrayJourney, SecondStartBringsTheMinimisedWindowForward)
{
    // A desktop without a notification area: minimising leaves the window minimised.
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    program.ShowWindow("mainFrame", "minimized");
    ASSERT_TRUE(program.WaitUntil("mainFrame", [](const QJsonObject& state) {
        return state["visible"].toBool() && state["windowState"].toString() == "minimized";
    }));

    SCOPED_TRACE("a second start");
    EXPECT_EQ(RunToEnd(home), 0);
    EXPECT_TRUE(program.WaitUntil("mainFrame", [](const QJsonObject& state) {
        return IsShownNormal(state) && state["active"].toBool();
    })) << "the second start did not bring the first window forward";

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// The value of the key in the settings file as it is now; "" when it holds none.
std::string StoredSetting(const Home& home, const std::string& key)
{
    const std::string text = testsupport::ReadFileBytes(home.DataFolder() / "Zoba.cfg");
    const std::size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos)
        return "";
    const std::size_t begin = at + key.size() + 2;
    return text.substr(begin, text.find('\n', begin) - begin);
}

// The time of the last completed check once it is one other than `before`; "" once the program
// worked through the bound (its StepDeadline) without one.
std::string WaitForCheckOtherThan(const RunningProgram& program, const Home& home,
                                  const std::string& before, std::chrono::seconds bound)
{
    testsupport::WorkDeadline deadline = program.StepDeadline(bound);
    while (!deadline.Passed()) {
        const std::string completed = StoredSetting(home, "LastCompleted");
        if (!completed.empty() && completed != "0" && completed != before)
            return completed;
        std::this_thread::sleep_for(50ms);
    }
    return "";
}

// Sets the key of the settings file in place, as an editor saves it, holding the lock the
// program's own writers take so that none of theirs falls between the read and the write.
void EditSetting(const Home& home, const std::string& key, const std::string& value)
{
    const std::filesystem::path lockFile = home.DataFolder() / "Locks" / "Zoba.cfg.lock";
    const int lock = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    std::string text = testsupport::ReadFileBytes(home.DataFolder() / "Zoba.cfg");
    const std::string line = key + "=" + StoredSetting(home, key);
    const std::size_t at = text.find("\n" + line + "\n");
    if (at != std::string::npos)
        text.replace(at + 1, line.size(), key + "=" + value);
    testsupport::WriteFileBytes(home.DataFolder() / "Zoba.cfg", text);
    close(lock);
    ASSERT_NE(at, std::string::npos) << text;
}

// Moves the program's clock to just after a whole minute: the next one, when the program looked
// again before, is a minute away.
void MoveClockToAMinutesStart(RunningProgram& program, std::time_t& moved)
{
    const std::time_t second = (std::time(nullptr) + moved) % 60;
    MoveClockForward(program, std::chrono::seconds(61 - second));
    moved += 61 - second;
}

// A second start with "--sendreceive" while the program runs, and a hand edit that asks for a
// check, each bring the check within seconds, not at the program's next whole minute. Checks are
// scheduled once a day (at midnight), so only these requests bring one.
TEST(TrayJourney, SendReceiveFromASecondStartChecksAtOnce)
{
    Home home;
    home.MarkSetUp();
    testsupport::WriteFileBytes(home.DataFolder() / "Zoba.cfg",
                                testsupport::ReadFileBytes(home.DataFolder() / "Zoba.cfg") +
                                    "[Service]\nUsePeriod=1\nPeriod=1440\n");
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    std::string completed = WaitForCheckOtherThan(program, home, "", 60s);
    ASSERT_NE(completed, "") << "the check of the start";
    std::time_t moved = 0;

    SCOPED_TRACE("a second start with --sendreceive");
    MoveClockToAMinutesStart(program, moved);
    EXPECT_EQ(RunToEnd(home, {"--sendreceive"}), 0) << testsupport::ReadFileBytes(home.root / "second.log");
    completed = WaitForCheckOtherThan(program, home, completed, 30s);
    ASSERT_NE(completed, "") << "no check within 30 s of the request";

    SCOPED_TRACE("a hand edit of the settings");
    MoveClockToAMinutesStart(program, moved);
    EditSetting(home, "LastCompleted", "0");
    EXPECT_NE(WaitForCheckOtherThan(program, home, completed, 30s), "") << "no check within 30 s of the edit";

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
