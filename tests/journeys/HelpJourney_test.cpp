// Help from the windows of the real program, with a desktop browser that writes down the pages it
// is given: F1 in the main window, on every page of the Options sheet and of a list's sheet, and
// in the message editor opens the topic of what is shown; the sheets' Help button opens the page
// shown too, and a page without a topic of its own opens the contents.
#include "journeys/ProgramDriver.h"

#include <gtest/gtest.h>

#include <thread>

namespace journeys {
namespace {

struct TopicOfPage {
    const char* tab;
    const char* page; // the help page, "index.htm" for the contents
};

void PressKeys(RunningProgram& program, const QString& target, const QString& keys)
{
    const QJsonObject answer =
        program.Request({{"op", "shortcut"}, {"target", target}, {"keys", keys}});
    EXPECT_TRUE(answer["ok"].toBool()) << answer["error"].toString().toStdString();
}

// Waits until the browser was given one page more than `before`; that page, or "" when none came.
QString NextBrowserPage(const Home& home, qsizetype before)
{
    const auto deadline = std::chrono::steady_clock::now() + kStepBound;
    while (std::chrono::steady_clock::now() < deadline) {
        const QStringList pages = home.BrowserPages();
        if (pages.size() > before)
            return pages.size() == before + 1 ? pages.last()
                                              : "more than one page: " + pages.join(' ');
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

// `act` (F1 or a Help button) gives the browser the help page `page`.
void ExpectHelp(const Home& home, const std::function<void()>& act, const QString& page)
{
    const qsizetype before = home.BrowserPages().size();
    act();
    const QString opened = NextBrowserPage(home, before);
    EXPECT_TRUE(opened.startsWith("file://") && opened.endsWith("/help/" + page))
        << "opened \"" << opened.toStdString() << "\", not " << page.toStdString();
}

void ExpectF1(RunningProgram& program, const Home& home, const QString& target, const QString& page)
{
    ExpectHelp(
        home, [&] { PressKeys(program, target, "F1"); }, page);
}

// F1 on each page of the sheet, the tab's caption as the page is chosen.
void ExpectF1OnEveryPage(RunningProgram& program, const Home& home, const QString& sheet,
                         std::initializer_list<TopicOfPage> pages)
{
    for (const TopicOfPage& page : pages) {
        SCOPED_TRACE(page.tab);
        ShowTab(program, sheet + "/pages", page.tab);
        ExpectF1(program, home, sheet + "/pages", page.page);
    }
}

TEST(HelpJourney, F1OpensTheTopicOfTheWindowAndOfThePageShown)
{
    Home home;
    home.MarkSetUp();
    home.InstallRecordingBrowser();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    ExpectF1(program, home, "mainFrame", "IDR_MAINFRAME.htm");

    SCOPED_TRACE("the Options sheet");
    program.Click("actionOptions");
    program.WaitForWidget("optionsSheet");
    ExpectF1OnEveryPage(program, home, "optionsSheet",
                        {{"Mail Settings", "IDD_SERVICEPROP.htm"},
                         {"Blocked Addresses", "IDD_BLOCKEDPROP.htm"},
                         {"Banned Content", "index.htm"},
                         {"Other", "IDD_GENERALPROP.htm"}});
    ExpectF1(program, home, "optionsSheet/otherPage/viewLog", "IDD_GENERALPROP.htm");
    ShowTab(program, "optionsSheet/pages", "Blocked Addresses");
    ExpectHelp(
        home, [&] { program.Click("optionsSheet/help"); }, "IDD_BLOCKEDPROP.htm");
    program.Click("optionsSheet/cancel");
    ASSERT_TRUE(WaitForMainWindowAlone(program));

    SCOPED_TRACE("a new mailing list's sheet");
    MakeMailingList(program, "Help Desk News", [&] {
        ExpectF1OnEveryPage(program, home, "listPropertySheet",
                            {{"General", "IDD_LISTGENERAL.htm"},
                             {"Follow-Up Messages", "IDD_LISTFOLLOWUPS.htm"},
                             {"Subscribe", "IDD_LISTADDLEAD.htm"},
                             {"Unsubscribe", "IDD_LISTLEADREMOVAL.htm"},
                             {"Mail Settings", "IDD_LISTMAIL.htm"},
                             {"Custom Fields", "IDD_LISTCUSTOMFIELDS.htm"},
                             {"Reports", "IDD_LISTSTATISTICS.htm"}});
        ShowTab(program, "listPropertySheet/pages", "General");
        ExpectF1(program, home, "listPropertySheet/generalPage/name", "IDD_LISTGENERAL.htm");
        ShowTab(program, "listPropertySheet/pages", "Subscribe");
        ExpectHelp(
            home, [&] { program.Click("listPropertySheet/help"); }, "IDD_LISTADDLEAD.htm");
    });

    SCOPED_TRACE("the message editor");
    program.Click("actionCompose");
    program.WaitForWidget("messageEditorWindow/subject");
    ExpectF1(program, home, "messageEditorWindow/subject", "IDD_MESSAGE_EDITOR.htm");
    program.Click("messageEditorWindow/toButton");
    program.WaitForWidget("recipientsDialog/mailingLists");
    ExpectF1(program, home, "recipientsDialog/mailingLists", "IDD_MESSAGE_RECIPIENT_LISTS.htm");
    program.Click("recipientsDialog/cancel");
    program.WaitForWidget("messageEditorWindow/subject");
    // With the editor open, Exit asks once about the program and its open editor.
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
