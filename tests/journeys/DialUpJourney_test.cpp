// A computer that dials out before it fetches and sends mail. The person names a dial-up helper in
// the configuration file; the first-run wizard then offers the dial-up page, where the person
// picks a connection of the helper's and chooses to dial it before every cycle; the next
// scheduled mail cycle dials it and hangs up. Later the Options sheet's Dial-up page shows that
// choice and changes it, and the cycle after that dials the new default. Each Alt key of the
// Dial-up page presses its own button.
#include "journeys/DisplayInput.h"
#include "journeys/ProgramDriver.h"
#include "journeys/WindowManager.h"

#include "support/RecordingScript.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A mail cycle that dials `connection` and hangs it up, brought on by moving the program's clock
// past the next check time (the check period is 5 minutes). A cycle already under way when the
// clock moves (the one at start-up, or one the wall clock brought) ends after the move and takes
// it as its own, dialling what it read before: the clock moves again once such a cycle has
// hung up.
void CycleDials(RunningProgram& program, const Home& home, const std::string& connection)
{
    const std::size_t seen = Calls(home).size();
    const std::string expected = "[-dial][" + connection + "]\n[-hangup][" + connection + "]\n";
    std::size_t hangUpsAtMove = std::string::npos;
    EXPECT_TRUE(program.WaitUntil("mainFrame", [&](const QJsonObject&) {
        const std::string calls = Calls(home);
        if (calls.find(expected, seen) != std::string::npos)
            return true;
        const std::size_t hangUps = Count(calls, "[-hangup]");
        if (Count(calls, "[-dial]") == hangUps && hangUps != hangUpsAtMove) {
            MoveClockForward(program, std::chrono::minutes(6));
            hangUpsAtMove = hangUps;
        }
        return false;
    })) << "the helper was called with: "
        << Calls(home);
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

// Under a window manager, with the keys given through the display: Alt+S sets the chosen
// connection as the default, and Alt+T asks whether to delete it (No keeps it).
TEST(DialUpJourney, EachAltKeyOfTheDialUpPagePressesItsOwnButton)
{
    WindowManager windowManager;
    Home home;
    const std::filesystem::path helper = home.root / "my dial-up helper";
    testsupport::WriteRecordingScript(helper, "", dialUpHelper);
    std::filesystem::create_directories(home.DataFolder());
    testsupport::WriteFileBytes(home.DataFolder() / "Zoba.cfg",
                                "[Execution]\nConfigured=1\n[Connection]\nDialUpHelper=" +
                                    helper.string() + "\n");
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    program.Click("actionOptions");
    program.WaitForWidget("optionsSheet/pages");
    ShowTab(program, "optionsSheet/pages", "Dial-up");
    ASSERT_TRUE(program.WaitUntil("optionsSheet/connectionList", [](const QJsonObject& state) {
        return state["rows"].toInt() == 2;
    }));
    ClickItem(program, "optionsSheet/connectionList", "Office ISP");
    program.WaitForWidget("optionsSheet/setDefault");
    ASSERT_TRUE(program.WaitUntil("optionsSheet", [](const QJsonObject& state) {
        return state["active"].toBool();
    })) << "the Options never got the keyboard";
    ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::S));
    EXPECT_TRUE(program.WaitUntil("optionsSheet/defaultConnection", [](const QJsonObject& state) {
        return state["text"].toString() == "Office ISP";
    })) << "Alt+S did not set the default";
    ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::T));
    program.WaitForWidget("No");
    program.Click("No");
    program.Click("optionsSheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    EXPECT_EQ(Count(Calls(home), "[-delete]"), 0u) << Calls(home);
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// A person's helper that can hang: with the file "hang<option>" beside it, that option notes the
// helper's process id in "pids" and never ends (ignoring SIGTERM too when "ignore-term" is there).
// "-dial" fails with the words of "dial-error" when that exists; "-list" writes the file "list",
// then waits for the file "release".
const char* const troubledHelper = R"sh(if [ -f "$here/hang$1" ]; then
    [ -f "$here/ignore-term" ] && trap '' TERM
    echo $$ >> "$here/pids"
    exec sleep 600
fi
case "$1" in
-dial) if [ -f "$here/dial-error" ]; then cat "$here/dial-error" >&2; exit 3; fi ;;
-list) cat "$here/list"; while [ ! -f "$here/release" ]; do sleep 0.05; done ;;
-connected) exit 1 ;;
esac
exit 0
)sh";

// A program set up to dial "Office ISP" before every cycle and hang up after it, through the
// troubled helper; `files` are made beside the helper first.
void StartDialling(const Home& home, const std::vector<std::string>& files,
                   std::optional<RunningProgram>& program)
{
    home.MarkSetUp();
    const std::filesystem::path helper = home.root / "dial-up helper";
    testsupport::WriteRecordingScript(helper, "", troubledHelper);
    for (const std::string& file : files)
        testsupport::WriteFileBytes(home.root / file, "");
    testsupport::WriteFileBytes(home.DataFolder() / "Zoba.cfg",
                                "[Execution]\nConfigured=1\n[Connection]\nDialUpHelper=" +
                                    helper.string() + "\nDial=2\nDefault=Office ISP\nHangUp=1\n");
    program.emplace(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(*program));
}

std::vector<std::string> HelperPids(const Home& home)
{
    const std::filesystem::path file = home.root / "pids";
    std::vector<std::string> pids;
    std::istringstream lines(std::filesystem::exists(file) ? testsupport::ReadFileBytes(file) : "");
    for (std::string pid; std::getline(lines, pid);)
        pids.push_back(pid);
    return pids;
}

// A helper that never returns holds neither File > Exit nor the session's end: the program ends
// the helper (SIGTERM, then SIGKILL for one that ignores it) and then itself.
TEST(DialUpJourney, ExitAndTheSessionsEndEndAHelperThatNeverReturns)
{
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool bySignal;
    };
    const Case cases[] = {
        {"a dial, File > Exit", {"hang-dial"}, false},
        {"a dial that ignores SIGTERM, the session's end", {"hang-dial", "ignore-term"}, true},
        {"a dial that ignores SIGTERM, File > Exit", {"hang-dial", "ignore-term"}, false},
        {"a hang-up that ignores SIGTERM, File > Exit", {"hang-hangup", "ignore-term"}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Home home;
        std::optional<RunningProgram> program;
        ASSERT_NO_FATAL_FAILURE(StartDialling(home, test.files, program));
        ASSERT_TRUE(program->WaitUntil("mainFrame", [&](const QJsonObject&) {
            return !HelperPids(home).empty();
        })) << "the helper never hung: "
            << Calls(home);
        if (test.bySignal)
            program->SendSignal(SIGTERM);
        else
            program->ExitThroughMenu();
        EXPECT_EQ(program->WaitForExit(), 0);
        for (const std::string& pid : HelperPids(home))
            EXPECT_FALSE(testsupport::ProcessRuns(pid)) << "the helper " << pid << " runs on";
        if (test.files.front() == "hang-dial") {
            EXPECT_EQ(Count(Calls(home), "[-hangup]"), 0u) << "nothing was dialled to hang up";
        }
    }
}

// The person sees why the dial failed where a failed cycle's error shows, and the program hangs
// up nothing it did not dial.
TEST(DialUpJourney, AFailedDialSaysWhyInTheMainWindow)
{
    Home home;
    testsupport::WriteFileBytes(home.root / "dial-error", "NO CARRIER: the line is busy\n");
    std::optional<RunningProgram> program;
    ASSERT_NO_FATAL_FAILURE(StartDialling(home, {}, program));
    const std::string reason = "Dial-up failed: NO CARRIER: the line is busy (code 3)";
    EXPECT_TRUE(program->WaitUntil("mainFrame/messagePane", [&](const QJsonObject& state) {
        return state["text"].toString() == QString::fromStdString("Mail cycle failed: " + reason);
    })) << TextOf(*program, "mainFrame/messagePane").toStdString();
    program->ExitThroughMenu();
    EXPECT_EQ(program->WaitForExit(), 0);
    EXPECT_EQ(Count(Calls(home), "[-hangup]"), 0u) << Calls(home);
}

// A helper that lists a flood of names: the Dial-up page answers while it is read, and shows the
// first of them with a note that names the bound.
TEST(DialUpJourney, AFloodOfNamesIsShownBoundedWhileThePageAnswers)
{
    Home home;
    std::string flood;
    for (int name = 0; name < 100000; ++name)
        flood += "Connection " + std::to_string(name) + "\n";
    testsupport::WriteFileBytes(home.root / "list", flood);
    std::optional<RunningProgram> program;
    ASSERT_NO_FATAL_FAILURE(StartDialling(home, {}, program));
    program->Click("actionOptions");
    program->WaitForWidget("optionsSheet/pages");
    ShowTab(*program, "optionsSheet/pages", "Dial-up");
    ASSERT_TRUE(program->WaitUntil("optionsSheet/phonebookStatus", [](const QJsonObject& state) {
        return state["text"].toString() == "Reading the dial-up connections...";
    }));
    program->Click("optionsSheet/neverDial");
    EXPECT_TRUE(program->WaitUntil("optionsSheet/neverDial", [](const QJsonObject& state) {
        return IsChecked(state);
    })) << "the page does not answer while the helper lists";

    testsupport::WriteFileBytes(home.root / "release", "");
    ASSERT_TRUE(program->WaitUntil("optionsSheet/connectionList", [](const QJsonObject& state) {
        return state["rows"].toInt() == 2000;
    }));
    EXPECT_EQ(TextOf(*program, "optionsSheet/phonebookStatus"),
              "The dial-up helper listed more than 2000 connections: only the first 2000 are "
              "shown.");
    program->Click("optionsSheet/cancel");
    ASSERT_TRUE(WaitForMainWindowAlone(*program));
    program->ExitThroughMenu();
    EXPECT_EQ(program->WaitForExit(), 0);
}

} // namespace
} // namespace journeys
