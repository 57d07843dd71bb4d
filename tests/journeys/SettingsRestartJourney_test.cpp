// Settings kept across a restart: a sample of the settings round trip through the real program.
// A person makes a list and sets some of its controls, some options and a server's port, ends the
// program through the menu and starts it again: every window shows what was chosen.
#include "journeys/ProgramDriver.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace journeys {
namespace {

// A control of a window: on the page of that tab, set to the value ("on"/"off" for a box).
struct Sample {
    // Caption of the page. The tab widget itself is not stored, so the rows of one array must all
    // belong to the single tab widget that the caller names.
    const char* tab;
    const char* control;
    // Also decides how the control is treated: exactly "on" or "off" makes it a check box, so a
    // text box cannot be sampled with either word.
    const char* value;
};

// A value that a new list shows anyway would pass without ever being saved, so a row added here
// needs one that differs from the default. Rows may return to an earlier page, as the last one
// does, because the page is shown anew for each row.
const Sample kListSamples[] = {
    {"General", "listPropertySheet/generalPage/description", "Kept across a restart"},
    {"Mail Settings", "listPropertySheet/replyTo", "on"},
    {"Mail Settings", "listPropertySheet/detectLoops", "off"},
    {"General", "listPropertySheet/generalPage/enabled", "off"},
};

const Sample kOptionSamples[] = {
    {"Mail Settings", "optionsSheet/mailSettingsPage/period", "9"},
    {"Mail Settings", "optionsSheet/mailSettingsPage/capitalizeNames", "off"},
    {"Mail Settings", "optionsSheet/mailSettingsPage/substituteName", "Reader"},
    {"Other", "optionsSheet/otherPage/logErrorsOnly", "on"},
};

// These go to a server that exists only once a list has been made, so they are set on a second
// visit to the list sheet.
const Sample kServerSamples[] = {
    {"Connection", "advancedSettings/connectionPage/port", "2525"},
    {"Connection", "advancedSettings/connectionPage/maxConnections", "3"},
};

bool IsBox(const Sample& sample)
{
    // QString makes this a comparison of text; == on two const char pointers would compare
    // addresses.
    return QString(sample.value) == "on" || QString(sample.value) == "off";
}

// Leaves the window open with nothing confirmed: the values are kept only if the caller then
// presses OK.
void SetSamples(RunningProgram& program, const char* tabs, const std::vector<Sample>& samples)
{
    for (const Sample& sample : samples) {
        ShowTab(program, tabs, sample.tab);
        const QJsonObject state = program.WaitForWidget(sample.control);
        // A click toggles a box, so it is pressed only when its state differs from the wanted one:
        // "off" on a ticked box compares true with false and clicks, while on an unticked box it
        // does nothing.
        if (!IsBox(sample))
            Type(program, sample.control, sample.value);
        else if (IsChecked(state) != (QString(sample.value) == "on"))
            program.Click(sample.control);
    }
}

// Only reads, so a window checked this way is still untouched. A mismatch does not stop the loop,
// and one run reports every control that differs.
void ExpectSamples(RunningProgram& program, const char* tabs, const std::vector<Sample>& samples)
{
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.control);
        ShowTab(program, tabs, sample.tab);
        const QJsonObject state = program.WaitForWidget(sample.control);
        if (IsBox(sample))
            EXPECT_EQ(IsChecked(state), QString(sample.value) == "on");
        else
            EXPECT_EQ(state["text"].toString().toStdString(), sample.value);
    }
}

// From the list sheet's Mail Settings page to the advanced settings of its first server; `act`
// works there, and every window is closed with `button` on the way back.
void InServerSettings(RunningProgram& program, const std::function<void()>& act,
                      const QString& button)
{
    ShowTab(program, "listPropertySheet/pages", "Mail Settings");
    program.Click("listPropertySheet/outgoingServers");
    program.WaitForWidget("mailSettings/pages");
    ShowTab(program, "mailSettings/pages", "Outgoing Mail");
    // The server's name is not known here, so the first row is looked up by its own text. With no
    // rows, value(0) gives an empty string instead of reading past the end.
    SelectRow(program, "outgoingPage/servers",
              FirstColumn(program, "outgoingPage/servers").value(0));
    program.Click("outgoingPage/edit");
    program.WaitForWidget("outgoingAccountDialog/moreSettings");
    program.Click("outgoingAccountDialog/moreSettings");
    program.WaitForWidget("advancedSettings/pages");
    // Must leave the advanced settings open, since their button is pressed next.
    act();
    // The windows are nested and close from the innermost outwards; each wait makes sure that the
    // window beneath takes input again before its button is clicked. The list sheet stays open for
    // the caller to close.
    program.Click("advancedSettings/" + button);
    program.WaitForWidget("outgoingAccountDialog/" + button);
    program.Click("outgoingAccountDialog/" + button);
    program.WaitForWidget("mailSettings/" + button);
    program.Click("mailSettings/" + button);
    program.WaitForWidget("listPropertySheet/pages");
}

void OpenOptions(RunningProgram& program)
{
    program.Click("actionOptions");
    program.WaitForWidget("optionsSheet/pages");
}

TEST(SettingsRestartJourney, WhatWasChosenShowsAfterTheProgramStartsAgain)
{
    Home home;
    home.MarkSetUp();
    const std::vector<Sample> list(std::begin(kListSamples), std::end(kListSamples));
    const std::vector<Sample> options(std::begin(kOptionSamples), std::end(kOptionSamples));
    const std::vector<Sample> server(std::begin(kServerSamples), std::end(kServerSamples));
    QStringList servers;
    {
        // The block ends the first program's object before the second one starts on the same home.
        RunningProgram program(home);
        ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
        // The samples are set while the new list's sheet is still open, so the OK that makes the
        // list also saves them.
        MakeMailingList(program, "Kept",
                        [&] { SetSamples(program, "listPropertySheet/pages", list); });
        program.Click("actionEdit");
        program.WaitForWidget("listPropertySheet/pages");
        InServerSettings(
            program, [&] { SetSamples(program, "advancedSettings/pages", server); }, "ok");
        program.Click("listPropertySheet/ok");
        ASSERT_TRUE(WaitForMainWindowAlone(program));
        OpenOptions(program);
        SetSamples(program, "optionsSheet/pages", options);
        program.Click("optionsSheet/ok");
        ASSERT_TRUE(WaitForMainWindowAlone(program));
        program.ExitThroughMenu();
        // The restart is meaningful only after a clean end, so any other exit code stops the test
        // here.
        ASSERT_EQ(program.WaitForExit(), 0);
    }

    RunningProgram again(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(again));
    again.Click("actionEdit");
    again.WaitForWidget("listPropertySheet/pages");
    ExpectSamples(again, "listPropertySheet/pages", list);
    // Cancel on the way back, so that checking the values cannot write them again.
    InServerSettings(
        again, [&] { ExpectSamples(again, "advancedSettings/pages", server); }, "cancel");
    again.CheckWindow("listPropertySheet", "settings-after-restart.png");
    again.Click("listPropertySheet/cancel");
    ASSERT_TRUE(WaitForMainWindowAlone(again));
    OpenOptions(again);
    ExpectSamples(again, "optionsSheet/pages", options);
    again.Click("optionsSheet/cancel");
    ASSERT_TRUE(WaitForMainWindowAlone(again));
    again.ExitThroughMenu();
    EXPECT_EQ(again.WaitForExit(), 0);
    ExpectNoCrash(home);
}

// Numbers that the older program's configuration or a hand edit leaves in the settings file,
// outside what the boxes take: the windows show them, and OK pressed without a change keeps them.
TEST(SettingsRestartJourney, StoredNumbersTheBoxesWouldRefusePassAnUntouchedOk)
{
    Home home;
    home.MarkSetUp();
    const std::string stored = "[Execution]\nConfigured=1\nDebugMode=5\n[Service]\nPeriod=2880\n"
                               "OutgoingRetryCount=1000000000\nMaxLogSize=0\n";
    testsupport::WriteFileBytes(home.DataFolder() / "Zoba.cfg", stored);
    // The debug level is missing because another dialog shows it. The row of the "Other" page has
    // to stay last: it leaves that page in front, where the maintenance button clicked below is
    // found.
    const std::vector<Sample> shown = {
        {"Mail Settings", "optionsSheet/mailSettingsPage/period", "2880"},
        {"Mail Settings", "optionsSheet/mailSettingsPage/retries", "1000000000"},
        {"Other", "optionsSheet/otherPage/maxLogSize", "0"},
    };
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    OpenOptions(program);
    ExpectSamples(program, "optionsSheet/pages", shown);
    program.Click("optionsSheet/otherPage/maintenance");
    EXPECT_EQ(program.WaitForWidget("maintenanceDialog/debugLevel")["text"].toString(), "5");
    // This dialog is confirmed unchanged too, so the debug level also passes through an OK.
    program.Click("maintenanceDialog/ok");
    program.WaitForWidget("optionsSheet/ok");
    program.Click("optionsSheet/ok");
    ASSERT_TRUE(WaitForMainWindowAlone(program)) << "an untouched OK is taken";
    program.ExitThroughMenu();
    ASSERT_EQ(program.WaitForExit(), 0);
    const std::string kept = testsupport::ReadFileBytes(home.DataFolder() / "Zoba.cfg");
    // The line end in each text rules out a longer number: "Period=28800" would not pass for
    // "Period=2880".
    for (const char* line :
         {"DebugMode=5\n", "Period=2880\n", "OutgoingRetryCount=1000000000\n", "MaxLogSize=0\n"})
        EXPECT_NE(kept.find(line), std::string::npos) << line << " is kept:\n" << kept;
    EXPECT_EQ(CountLogLines(home, "\"MaxLogSize\" of \"Service\" in Zoba.cfg holds \"0\""), 1)
        << "the log size the program does not take is named once, however often it is read";
    ExpectNoCrash(home);
}

} // namespace
} // namespace journeys
