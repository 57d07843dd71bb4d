// Help from the windows of the real program, with a desktop browser that writes down the pages it
// is given: F1 in the main window, on every page of the Options sheet and of a list's sheet, and
// in the message editor opens the topic of what is shown; the sheets' Help button opens the page
// shown too, and a page without a topic of its own opens the contents. F1 works in the first-run
// wizard as it opens. Without a browser, help from a modal dialog shows in the program's own
// window, which a person reads, scrolls and clicks while the dialog stays open.
#include "journeys/DisplayInput.h"
#include "journeys/ProgramDriver.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <array>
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

// The window's state once `holds` is true for it; a failure when it never was.
QJsonObject StateOnceItHolds(RunningProgram& program, const QString& target,
                             const std::function<bool(const QJsonObject&)>& holds)
{
    QJsonObject held;
    const bool came = program.WaitUntil(target, [&](const QJsonObject& state) {
        held = state;
        return holds(state);
    });
    EXPECT_TRUE(came) << target.toStdString() << " never came to the state looked for; last: "
                      << QJsonDocument(held).toJson(QJsonDocument::Compact).constData();
    return held;
}

// The help window shows `page` ("IDD_NEW_ITEM.htm") and has the keyboard.
QJsonObject HelpShows(RunningProgram& program, const QString& page)
{
    StateOnceItHolds(program, "helpWindow", [](const QJsonObject& state) {
        return state["visible"].toBool() && state["active"].toBool();
    });
    return StateOnceItHolds(program, "helpWindow/helpBrowser", [&page](const QJsonObject& state) {
        return state["url"].toString().endsWith("/help/" + page);
    });
}

// A turn of the wheel over the help page, through the display: the page moves down.
void ScrollHelpWithTheWheel(RunningProgram& program)
{
    const std::array<int, 4> box = ScreenBox(program, "helpWindow/helpBrowser");
    const int before = program.WaitForWidget("helpWindow/helpBrowser")["scrolled"].toInt();
    ASSERT_TRUE(TurnWheelOnDisplay(box[0] + box[2] / 2, box[1] + box[3] / 2, 3));
    StateOnceItHolds(program, "helpWindow/helpBrowser", [before](const QJsonObject& state) {
        return state["scrolled"].toInt() > before;
    });
}

// A click on the link of the help page to `page` ("index.htm"), through the display: the window
// shows that page.
void FollowLinkInHelp(RunningProgram& program, const QString& page)
{
    const QJsonObject browser = program.WaitForWidget("helpWindow/helpBrowser");
    for (const QJsonValue& value : browser["links"].toArray()) {
        const QJsonObject link = value.toObject();
        if (link["href"].toString() != page)
            continue;
        const std::array<int, 4> box = ScreenBox(program, "helpWindow/helpBrowser");
        const QJsonArray at = link["at"].toArray();
        ASSERT_TRUE(ClickOnDisplay(box[0] + at[0].toInt(), box[1] + at[1].toInt()));
        StateOnceItHolds(program, "helpWindow/helpBrowser", [&page](const QJsonObject& state) {
            return state["url"].toString().endsWith("/help/" + page);
        });
        return;
    }
    ADD_FAILURE() << "the help page " << browser["url"].toString().toStdString()
                  << " shows no link to " << page.toStdString();
}

// The names of the windows shown, in order.
QStringList OpenWindows(RunningProgram& program)
{
    QStringList names;
    for (const QJsonValue& window : program.Request({{"op", "windows"}})["windows"].toArray())
        names.append(window.toObject()["name"].toString());
    names.sort();
    return names;
}

bool IsTheModalWindow(const QJsonObject& state)
{
    return state["visible"].toBool() && state["modal"].toBool();
}

// No browser on this desktop: help shows in the program's own window. Asked for in a modal dialog
// (a tutorial of the New dialog, F1 in the Options sheet), it comes up in front of the dialog
// and takes the wheel and clicks, given through the display as a person gives them, while the
// dialog stays open; it stays open when the dialog closes.
TEST(HelpJourney, HelpFromAModalDialogIsReadWhileTheDialogStaysOpen)
{
    Home home;
    home.MarkSetUp();
    home.InstallDesktopWithoutPrograms();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));

    SCOPED_TRACE("a tutorial from the New dialog");
    program.Click("actionNew");
    program.WaitForWidget("newItemDialog/closeButton");
    program.CheckWindow("newItemDialog", "new-dialog.png");
    program.Click("newItemDialog/tutorial0");
    HelpShows(program, "Tutorial_Creating_Autoresponder.htm");
    program.CheckWindow("helpWindow", "help-over-new-dialog.png");
    FollowLinkInHelp(program, "index.htm");
    ScrollHelpWithTheWheel(program); // the contents are longer than the window
    EXPECT_TRUE(IsTheModalWindow(program.WaitForWidget("newItemDialog")))
        << "the New dialog did not stay open";
    program.Click("newItemDialog/closeButton");
    const auto helpStaysOpen = [&program](const QJsonObject&) {
        return OpenWindows(program) == QStringList{"helpWindow", "mainFrame"};
    };
    EXPECT_TRUE(program.WaitUntil("mainFrame", helpStaysOpen))
        << "open now: " << OpenWindows(program).join(", ").toStdString();

    SCOPED_TRACE("F1 in the Options sheet, with the help window open");
    program.Click("actionOptions");
    program.WaitForWidget("optionsSheet/pages");
    StateOnceItHolds(program, "optionsSheet",
                     [](const QJsonObject& state) { return state["active"].toBool(); });
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    HelpShows(program, "IDD_SERVICEPROP.htm");
    FollowLinkInHelp(program, "index.htm");
    EXPECT_TRUE(IsTheModalWindow(program.WaitForWidget("optionsSheet")))
        << "the Options sheet did not stay open";
    program.ShowWindow("helpWindow", "close");
    program.Click("optionsSheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// The first-run wizard opens over the new main window with the keyboard: F1, pressed before
// anything in it was clicked, opens its topic.
TEST(HelpJourney, F1WorksInTheFirstRunWizardAsItOpens)
{
    Home home;
    home.InstallRecordingBrowser();
    RunningProgram program(home);
    program.WaitForWidget("setupWizard/finish");
    ExpectHelp(
        home, [] { EXPECT_TRUE(PressOnDisplay(DisplayKey::F1)); }, "IDD_SETUP_ONE.htm");
    program.Click("setupWizard/finish");
    EXPECT_TRUE(WaitForMainWindowAlone(program)) << "the wizard did not close";
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
