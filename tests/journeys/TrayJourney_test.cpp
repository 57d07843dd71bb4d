// The program in the notification area: minimised into the tray and opened from it, and a second
// start that brings the running program's window forward instead of starting again.
#include "journeys/ProgramDriver.h"

#include <gtest/gtest.h>

namespace journeys {
namespace {

bool IsShownNormal(const QJsonObject& state)
{
    return state["visible"].toBool() && state["windowState"].toString() == "normal";
}

// The main window is up, and no start-up wait box holds it any more.
void WaitForMainWindow(RunningProgram& program)
{
    ASSERT_TRUE(program.WaitUntil("mainFrame", [](const QJsonObject& state) {
        return IsShownNormal(state) && state["enabled"].toBool();
    })) << "the main window did not come up";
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

} // namespace
} // namespace journeys
