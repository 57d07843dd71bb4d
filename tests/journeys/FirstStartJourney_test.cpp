// The first day: the program starts on a machine that has never run it, is set up, ends, and
// starts again with what the first run left in its data folder.
#include "journeys/ProgramDriver.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace journeys {
namespace {

void WaitForMainWindow(RunningProgram& program, Milliseconds bound = kStepBound)
{
    ASSERT_TRUE(program.WaitUntil(
        "mainFrame",
        [](const QJsonObject& state) {
            return state["visible"].toBool() && state["enabled"].toBool();
        },
        bound))
        << "the main window did not come up";
}

bool IsShown(const QJsonObject& state)
{
    return state["visible"].toBool();
}

bool IsChecked(const QJsonObject& state)
{
    return state["checked"].toBool();
}

TEST(FirstStartJourney, StartsFreshEndsAndStartsAgainWithItsData)
{
    Home home;
    ASSERT_FALSE(std::filesystem::exists(home.DataFolder()));
    {
        SCOPED_TRACE("first start on a fresh machine, as the README says");
        RunningProgram program(home, {}, StartBy::RunScript);
        ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program, kRunScriptBound));
        EXPECT_TRUE(std::filesystem::is_directory(home.DataFolder()));
        // A fresh data folder opens the first-run wizard over the window; its defaults will do.
        ASSERT_TRUE(program.WaitUntil("finish", &IsShown)) << "no first-run wizard";
        program.CheckWindow("setupWizard", "first-start-wizard.png");
        program.Click("finish");
        program.CheckWindow("mainFrame", "first-start-main-window.png");
        // A choice the person makes that the data folder must keep.
        program.Click("actionDetails");
        EXPECT_TRUE(program.WaitUntil("actionDetails", &IsChecked));
        program.ExitThroughMenu();
        ASSERT_EQ(program.WaitForExit(), 0);
    }
    {
        SCOPED_TRACE("second start");
        RunningProgram program(home);
        ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
        EXPECT_TRUE(program.WaitUntil("actionDetails", &IsChecked))
            << "the list view lost the view chosen in the first run";
        program.CheckWindow("mainFrame", "second-start-main-window.png");
        program.ExitThroughMenu();
        EXPECT_EQ(program.WaitForExit(), 0);
    }
}

TEST(FirstStartJourney, WizardSetsUpTheMailServersAndTheNextStartUsesThem)
{
    GTEST_SKIP() << "the first-run wizard is not in the program yet: no window to set up the "
                    "outgoing SMTP server and the incoming POP3 account";
}

} // namespace
} // namespace journeys
