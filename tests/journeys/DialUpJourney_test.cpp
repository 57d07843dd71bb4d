// A computer that dials out before it fetches and sends mail. The person names a dial-up helper in
// the configuration file; the first-run wizard then offers the dial-up page, where the person
// picks a connection of the helper's and chooses to dial it before every cycle; the next
// scheduled mail cycle dials it and hangs up. Later the Options sheet's Dial-up page shows that
// choice and changes it, and the cycle after that dials the new default.
#include "journeys/ProgramDriver.h"

#include "support/RecordingScript.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace journeys {
namespace {

// The person's own helper, noting its calls: it keeps a phone book of two connections, and dials
// and hangs up by saying so.
const char* const dialUpHelper = R"sh(case "$1" in
-list) printf 'Office ISP\nHome Modem\n' ;;
-connected) exit 1 ;;
esac
exit 0
)sh";

std::string Calls(const Home& home)
{
    const std::filesystem::path file = home.root / "calls.txt";
    return std::filesystem::exists(file) ? testsupport::ReadFileBytes(file) : std::string();
}

// The next scheduled mail cycle (the check period is 5 minutes), and its dial and hang-up of
// `connection` noted by the helper.
void CycleDials(RunningProgram& program, const Home& home, const std::string& connection)
{
    std::filesystem::remove(home.root / "calls.txt");
    MoveClockForward(program, std::chrono::minutes(6));
    const std::string expected = "[-dial][" + connection + "]\n[-hangup][" + connection + "]\n";
    EXPECT_TRUE(program.WaitUntil(
        "mainFrame",
        [&](const QJsonObject&) { return Calls(home).find(expected) != std::string::npos; }))
        << "the helper was called with: " << Calls(home);
}

QString TextOf(RunningProgram& program, const QString& target)
{
    return program.Request({{"op", "state"}, {"target", target}})["state"]
        .toObject()["text"]
        .toString();
}

TEST(DialUpJourney, TheConnectionChosenInTheWizardAndTheOptionsIsDialled)
{
    Home home;
    const std::filesystem::path helper = home.root / "my dial-up helper";
    testsupport::WriteRecordingScript(helper, "", dialUpHelper);
    std::filesystem::create_directories(home.DataFolder());
    testsupport::WriteFileBytes(home.DataFolder() / "Zoba.cfg",
                                "[Connection]\nDialUpHelper=" + helper.string() + "\n");
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));

    SCOPED_TRACE("the first-run wizard");
    program.WaitForWidget("setupWizard/chooseDialUp");
    program.Click("setupWizard/chooseDialUp");
    program.WaitForWidget("setupWizard/next");
    program.Click("setupWizard/next");
    ASSERT_TRUE(program.WaitUntil("setupWizard/connectionList", [](const QJsonObject& state) {
        return state["cells"].toArray() ==
               QJsonArray{QJsonArray{"Office ISP"}, QJsonArray{"Home Modem"}};
    })) << "the wizard's dial-up page does not list the helper's connections";
    program.CheckWindow("setupWizard", "dial-up-wizard.png");
    ClickItem(program, "setupWizard/connectionList", "Home Modem");
    program.WaitForWidget("setupWizard/setDefault");
    program.Click("setupWizard/setDefault");
    program.Click("setupWizard/alwaysDial");
    program.Click("setupWizard/hangUp");
    program.Click("setupWizard/finish");
    ASSERT_TRUE(WaitForMainWindowAlone(program)) << "the wizard did not close";
    ASSERT_NO_FATAL_FAILURE(CycleDials(program, home, "Home Modem"));

    SCOPED_TRACE("the Options sheet");
    program.Click("actionOptions");
    program.WaitForWidget("optionsSheet/pages");
    ShowTab(program, "optionsSheet/pages", "Dial-up");
    ASSERT_TRUE(program.WaitUntil("optionsSheet/connectionList", [](const QJsonObject& state) {
        return state["rows"].toInt() == 2;
    }));
    EXPECT_EQ(TextOf(program, "optionsSheet/defaultConnection"), "Home Modem");
    EXPECT_TRUE(IsChecked(program.WaitForWidget("optionsSheet/alwaysDial")));
    EXPECT_TRUE(IsChecked(program.WaitForWidget("optionsSheet/hangUp")));
    program.CheckWindow("optionsSheet", "options-dial-up.png");
    ClickItem(program, "optionsSheet/connectionList", "Office ISP");
    program.WaitForWidget("optionsSheet/setDefault");
    program.Click("optionsSheet/setDefault");
    EXPECT_TRUE(program.WaitUntil("optionsSheet/defaultConnection", [](const QJsonObject& state) {
        return state["text"].toString() == "Office ISP";
    }));
    program.Click("optionsSheet/ok");
    ASSERT_TRUE(WaitForMainWindowAlone(program)) << "the options did not close";
    ASSERT_NO_FATAL_FAILURE(CycleDials(program, home, "Office ISP"));

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
