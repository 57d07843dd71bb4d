// Help from the windows of the real program, with a desktop browser that writes down the pages it
// is given: F1 in the main window, on every page of the Options sheet and of a list's sheet, and
// in the message editor opens the topic of what is shown; the sheets' Help button opens the page
// shown too, and a page without a topic of its own opens the contents. F1 works in the first-run
// wizard as it opens. Without a browser, help shows in the program's own window, which a person
// reads, scrolls, moves, clicks and closes while a modal dialog stays open, whether help came
// from the dialog or was open before it; it opens where and as large as it was, under its own
// caption, and moves beside a dialog only where it would hide it; when a dialog closes, the
// keyboard goes back to the window below, and help goes back to its place among the windows; the
// program's keys answer in help while no dialog holds the program. A desktop handler that never
// answers costs one wait, under the busy cursor, and is ended; help shows in the program's window,
// and at once from then on. One that waits for a browser it started, which shows a window, is left
// alone. Keys, clicks, drags and the wheel go through the display under a window manager, as a
// person gives them, at a window once the window manager shows it there.
#include "journeys/DisplayInput.h"
#include "journeys/ProgramDriver.h"
#include "journeys/WindowManager.h"

#include "support/TestSupport.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <fstream>
#include <optional>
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

bool IsActive(const QJsonObject& state)
{
    return state["active"].toBool();
}

// The help window shows `page` ("IDD_NEW_ITEM.htm") under its own caption and has the keyboard.
QJsonObject HelpShows(RunningProgram& program, const QString& page)
{
    const QJsonObject window = StateOnceItHolds(program, "helpWindow", [](const QJsonObject& state) {
        return state["visible"].toBool() && state["active"].toBool();
    });
    EXPECT_EQ(window["title"].toString().toStdString(), "Pursuivo Help");
    return StateOnceItHolds(program, "helpWindow/helpBrowser", [&page](const QJsonObject& state) {
        return state["url"].toString().endsWith("/help/" + page);
    });
}

using ScreenRect = std::array<int, 4>;

// Waits until a click at the point of the screen reaches `window`: the window manager has put the
// window where the program says it is, and on top there. The program names the place as soon as
// it asks for it; on a busy machine the window manager carries that out a moment later.
void WaitUntilShownAt(RunningProgram& program, const QString& window, int x, int y)
{
    QJsonObject last;
    const bool shown = program.WaitUntil(window, [&](const QJsonObject& state) {
        last = state;
        const std::uint32_t native = state["nativeWindow"].toString().toUInt();
        const QJsonArray screen = state["screen"].toArray();
        const auto place = WindowPlaceOnDisplay(native);
        return place && (*place)[0] == screen[0].toInt() && (*place)[1] == screen[1].toInt() &&
               WindowOnTopAtOnDisplay(native, x, y);
    });
    EXPECT_TRUE(shown) << window.toStdString() << " does not show at " << x << ", " << y
                       << "; last: "
                       << QJsonDocument(last).toJson(QJsonDocument::Compact).constData();
}

void ClickShownOnDisplay(RunningProgram& program, const QString& window, int x, int y)
{
    WaitUntilShownAt(program, window, x, y);
    ASSERT_TRUE(ClickOnDisplay(x, y));
}

bool Overlap(const ScreenRect& a, const ScreenRect& b)
{
    return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

// A turn of the wheel over the help page, through the display: the page moves down.
void ScrollHelpWithTheWheel(RunningProgram& program)
{
    const std::array<int, 4> box = ScreenBox(program, "helpWindow/helpBrowser");
    const int before = program.WaitForWidget("helpWindow/helpBrowser")["scrolled"].toInt();
    WaitUntilShownAt(program, "helpWindow", box[0] + box[2] / 2, box[1] + box[3] / 2);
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
        ClickShownOnDisplay(program, "helpWindow", box[0] + at[0].toInt(), box[1] + at[1].toInt());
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
    WindowManager windowManager;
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
    StateOnceItHolds(program, "optionsSheet", &IsActive);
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

// The first-run wizard opens over the new main window with the keyboard in its first field: F1,
// pressed before anything in it was clicked, opens its topic; what is typed goes into the field,
// and Enter finishes.
TEST(HelpJourney, F1WorksInTheFirstRunWizardAsItOpens)
{
    WindowManager windowManager;
    Home home;
    home.InstallRecordingBrowser();
    RunningProgram program(home);
    WaitForKeyboardIn(program, "setupWizard", "period");
    ExpectHelp(
        home, [] { EXPECT_TRUE(PressOnDisplay(DisplayKey::F1)); }, "IDD_SETUP_ONE.htm");
    ASSERT_TRUE(TypeOnDisplay("15"));
    StateOnceItHolds(program, "setupWizard/pages/setupStepOne/period",
                     [](const QJsonObject& state) { return state["text"].toString() == "15"; });
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Return));
    EXPECT_TRUE(WaitForMainWindowAlone(program)) << "Enter did not finish the wizard";
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
    EXPECT_NE(testsupport::ReadFileBytes(home.DataFolder() / "Zoba.cfg").find("Period=15"),
              std::string::npos)
        << "the typed period was not kept";
}

// The help window's saved place and size, as the last run left them, in the configuration file.
void SaveHelpWindowPlace(const Home& home, const ScreenRect& place)
{
    std::ofstream(home.DataFolder() / "Zoba.cfg", std::ios::app)
        << "[Help Window]\nLeft=" << place[0] << "\nTop=" << place[1] << "\nWidth=" << place[2]
        << "\nHeight=" << place[3] << "\n";
}

// Where no program shows web pages, help shows in the program's own window without xdg-open being
// tried: where and as large as it was last time. A modal dialog asking for help gets it beside
// itself where the help window would hide it. When a dialog closes, the keyboard goes back to the
// window the person came from: Enter there reaches that window's default button.
TEST(HelpJourney, HelpOpensWhereItWasAndGivesTheKeyboardBack)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    home.InstallDesktopWithoutPrograms();
    const std::filesystem::path opened = home.root / "opened.log";
    home.InstallProgram("xdg-open", "echo \"$1\" >> '" + opened.string() + "'\nexit 3\n");
    // Over the middle of the screen, where the main window's dialogs open; narrow enough to go
    // beside them.
    const ScreenRect saved{380, 300, 360, 420};
    SaveHelpWindowPlace(home, saved);
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    StateOnceItHolds(program, "mainFrame", &IsActive);
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    HelpShows(program, "IDR_MAINFRAME.htm");
    EXPECT_EQ(ScreenBox(program, "helpWindow"), saved) << "not where and as large as it was";
    EXPECT_FALSE(std::filesystem::exists(opened)) << "xdg-open was tried";

    SCOPED_TRACE("F1 in the Options sheet, which the help window would hide");
    program.Click("actionOptions");
    WaitForKeyboardIn(program, "optionsSheet", "qt_tabwidget_tabbar");
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    HelpShows(program, "IDD_SERVICEPROP.htm");
    // The window manager carries out the move in its own time.
    const ScreenRect options = ScreenBox(program, "optionsSheet");
    EXPECT_TRUE(program.WaitUntil("helpWindow", [&](const QJsonObject&) {
        return !Overlap(ScreenBox(program, "helpWindow"), options);
    })) << "the help window hides the Options sheet";

    SCOPED_TRACE("a dialog over the Options sheet closes");
    program.Click("optionsSheet/mailSettingsPage/outgoingAccounts");
    WaitForKeyboardIn(program, "mailSettings", "qt_tabwidget_tabbar");
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    HelpShows(program, "IDD_OUTGOING_MAIL_ACCOUNTS.htm");
    const ScreenRect cancel = ScreenBox(program, "mailSettings/cancel");
    ClickShownOnDisplay(program, "mailSettings", cancel[0] + cancel[2] / 2,
                        cancel[1] + cancel[3] / 2);
    WaitForKeyboardIn(program, "optionsSheet", "qt_tabwidget_tabbar");
    EXPECT_TRUE(program.WaitForWidget("helpWindow")["visible"].toBool()) << "help closed";
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Return));
    EXPECT_TRUE(program.WaitUntil("mainFrame", [&program](const QJsonObject& state) {
        return state["active"].toBool() &&
               OpenWindows(program) == QStringList{"helpWindow", "mainFrame"};
    })) << "Enter did not close the Options sheet; open now: "
        << OpenWindows(program).join(", ").toStdString();
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// The middle of the window's title bar, which the window manager draws above the window.
std::array<int, 2> TitleBar(RunningProgram& program, const QString& window)
{
    const QJsonObject state = program.WaitForWidget(window);
    const QJsonArray frame = state["frame"].toArray();
    const int top = state["screen"].toArray()[1].toInt();
    EXPECT_LT(frame[1].toInt(), top) << window.toStdString() << " has no title bar";
    return {frame[0].toInt() + frame[2].toInt() / 2, (frame[1].toInt() + top) / 2};
}

// F1 in the active main window shows its topic in help; F1 in help then its contents, which are
// longer than the window.
void OpenHelpContents(RunningProgram& program)
{
    StateOnceItHolds(program, "mainFrame", &IsActive);
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    HelpShows(program, "IDR_MAINFRAME.htm");
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    HelpShows(program, "index.htm");
}

void ClickTitleBar(RunningProgram& program, const QString& window)
{
    const std::array<int, 2> at = TitleBar(program, window);
    ClickShownOnDisplay(program, window, at[0], at[1]);
}

// The window is active in the program, and the window manager says that it is.
bool ActiveOnDisplay(const QJsonObject& state)
{
    return state["active"].toBool() &&
           state["nativeWindow"].toString() == QString::number(ActiveWindowOnDisplay());
}

// A point at the left edge of the help page, in the page's margin where no link is, that the main
// window lies under and the dialog does not: a click there reaches the dialog when help is not in
// front of the main window.
std::array<int, 2> HelpPageOverTheMainWindow(RunningProgram& program, const QString& dialog)
{
    const ScreenRect page = ScreenBox(program, "helpWindow/helpBrowser");
    const ScreenRect main = ScreenBox(program, "mainFrame");
    // The dialog's frame, title bar and all, once the program knows it.
    const auto framed = [](const QJsonObject& state) {
        return state["frame"][1].toInt() < state["screen"][1].toInt();
    };
    const QJsonArray frame = StateOnceItHolds(program, dialog, framed)["frame"].toArray();
    const ScreenRect clear{frame[0].toInt(), frame[1].toInt(), frame[2].toInt(), frame[3].toInt()};
    const int x = page[0] + 2;
    for (int y = page[1] + 2; y < page[1] + page[3] - 2; y += 4)
        if (Overlap(main, {x, y, 1, 1}) && !Overlap(clear, {x, y, 1, 1}))
            return {x, y};
    ADD_FAILURE() << "no part of the help page lies over the main window and clear of the dialog";
    return {x, page[1] + 2};
}

// Help open before a modal dialog stays the person's while the dialog is open: it keeps its page
// and place as the Options open over the main window, and stays in front of the main window,
// which the person had brought forward, as the Options take clicks; a click on its page there or
// on its title bar makes it active, the keys and the wheel scroll it, it moves, and Alt+F4 closes
// it and not the Options, whose change stays as it was.
TEST(HelpJourney, HelpOpenBeforeADialogIsReadMovedAndClosedWhileTheDialogStaysOpen)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    home.InstallDesktopWithoutPrograms();
    // On the right of the screen, clear of the main window's dialogs in its middle.
    const ScreenRect saved{840, 120, 400, 420};
    SaveHelpWindowPlace(home, saved);
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    ASSERT_NO_FATAL_FAILURE(OpenHelpContents(program));

    SCOPED_TRACE("Alt+O in the main window");
    ClickTitleBar(program, "mainFrame");
    StateOnceItHolds(program, "mainFrame", &ActiveOnDisplay);
    ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::O));
    WaitForKeyboardIn(program, "optionsSheet", "qt_tabwidget_tabbar");
    const std::array<int, 2> overMain = HelpPageOverTheMainWindow(program, "optionsSheet");
    WaitUntilShownAt(program, "helpWindow", overMain[0], overMain[1]);
    const QString box = "optionsSheet/mailSettingsPage/capitalizeNames";
    const bool ticked = IsChecked(program.WaitForWidget(box));
    const ScreenRect boxPlace = ScreenBox(program, box);
    ClickShownOnDisplay(program, "optionsSheet", boxPlace[0] + 8, boxPlace[1] + boxPlace[3] / 2);
    const auto changed = [ticked](const QJsonObject& state) { return IsChecked(state) != ticked; };
    StateOnceItHolds(program, box, changed);
    EXPECT_EQ(ScreenBox(program, "helpWindow"), saved) << "help moved as the Options opened";
    EXPECT_TRUE(program.WaitForWidget("helpWindow/helpBrowser")["url"].toString().endsWith(
        "/help/index.htm"))
        << "help changed its page as the Options opened";

    SCOPED_TRACE("help, used while the Options stay open");
    ClickShownOnDisplay(program, "helpWindow", overMain[0], overMain[1]);
    StateOnceItHolds(program, "helpWindow", &ActiveOnDisplay);
    ClickTitleBar(program, "helpWindow");
    StateOnceItHolds(program, "helpWindow", &ActiveOnDisplay);
    const int scrolled = program.WaitForWidget("helpWindow/helpBrowser")["scrolled"].toInt();
    ASSERT_TRUE(PressOnDisplay(DisplayKey::PageDown));
    StateOnceItHolds(program, "helpWindow/helpBrowser", [scrolled](const QJsonObject& state) {
        return state["scrolled"].toInt() > scrolled;
    });
    ScrollHelpWithTheWheel(program);
    const std::array<int, 2> title = TitleBar(program, "helpWindow");
    WaitUntilShownAt(program, "helpWindow", title[0], title[1]);
    constexpr int kMoveX = -240;
    constexpr int kMoveY = 160;
    const ScreenRect moved{saved[0] + kMoveX, saved[1] + kMoveY, saved[2], saved[3]};
    // While the button is down the window manager moves the window on the display, and tells the
    // program where it is only once the button is let go.
    const std::uint32_t native =
        program.WaitForWidget("helpWindow")["nativeWindow"].toString().toUInt();
    std::optional<std::array<int, 2>> place;
    EXPECT_TRUE(DragOnDisplay(title[0], title[1], title[0] + kMoveX, title[1] + kMoveY,
                              [&] {
                                  place = WindowPlaceOnDisplay(native);
                                  return place && (*place)[0] == moved[0] &&
                                         (*place)[1] == moved[1];
                              }))
        << "help did not follow the drag of its title bar; it is at " << (place ? (*place)[0] : -1)
        << ", " << (place ? (*place)[1] : -1);
    EXPECT_TRUE(program.WaitUntil("helpWindow", [&](const QJsonObject&) {
        return ScreenBox(program, "helpWindow") == moved;
    })) << "help did not move with the drag of its title bar";
    StateOnceItHolds(program, "helpWindow", &ActiveOnDisplay);
    ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::F4));
    EXPECT_TRUE(program.WaitUntil(
        "mainFrame",
        [&program](const QJsonObject&) {
            return OpenWindows(program) == QStringList{"mainFrame", "optionsSheet"};
        }))
        << "Alt+F4 did not close help alone; open now: "
        << OpenWindows(program).join(", ").toStdString();
    EXPECT_TRUE(IsTheModalWindow(program.WaitForWidget("optionsSheet")));
    EXPECT_TRUE(changed(program.WaitForWidget(box))) << "the Options lost their change";
    program.Click("optionsSheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// The program's keys answer in help as in the main window: Ctrl+Q there asks whether to end the
// program. While the Options hold the program they do nothing there, as in the main window.
TEST(HelpJourney, TheProgramsKeysAnswerInHelp)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    home.InstallDesktopWithoutPrograms();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    ASSERT_NO_FATAL_FAILURE(OpenHelpContents(program));

    SCOPED_TRACE("Ctrl+Q in help while the Options are open");
    program.Click("actionOptions");
    WaitForKeyboardIn(program, "optionsSheet", "qt_tabwidget_tabbar");
    ClickTitleBar(program, "helpWindow");
    StateOnceItHolds(program, "helpWindow", &ActiveOnDisplay);
    const int scrolled = program.WaitForWidget("helpWindow/helpBrowser")["scrolled"].toInt();
    ASSERT_TRUE(PressWithControlOnDisplay(DisplayKey::Q));
    // Keys are taken in turn: once PageDown has scrolled, Ctrl+Q was taken before it.
    ASSERT_TRUE(PressOnDisplay(DisplayKey::PageDown));
    StateOnceItHolds(program, "helpWindow/helpBrowser", [scrolled](const QJsonObject& state) {
        return state["scrolled"].toInt() > scrolled;
    });
    EXPECT_EQ(OpenWindows(program), (QStringList{"helpWindow", "mainFrame", "optionsSheet"}));
    program.Click("optionsSheet/cancel");
    EXPECT_TRUE(program.WaitUntil("mainFrame", [&program](const QJsonObject&) {
        return OpenWindows(program) == QStringList{"helpWindow", "mainFrame"};
    })) << "open now: " << OpenWindows(program).join(", ").toStdString();

    SCOPED_TRACE("Ctrl+Q in help");
    ClickTitleBar(program, "helpWindow");
    StateOnceItHolds(program, "helpWindow", &ActiveOnDisplay);
    ASSERT_TRUE(PressWithControlOnDisplay(DisplayKey::Q));
    program.WaitForWidget("Yes");
    program.Click("Yes");
    EXPECT_EQ(program.WaitForExit(), 0);
}

// The middle of the part of `window`'s box that `over` covers; a failure when none is.
std::array<int, 2> MiddleOfOverlap(const ScreenRect& window, const ScreenRect& over)
{
    const int left = std::max(window[0], over[0]);
    const int top = std::max(window[1], over[1]);
    const int right = std::min(window[0] + window[2], over[0] + over[2]);
    const int bottom = std::min(window[1] + window[3], over[1] + over[3]);
    EXPECT_TRUE(left < right && top < bottom) << "help lies clear of the window";
    return {(left + right) / 2, (top + bottom) / 2};
}

// Help keeps its place among the windows as a dialog comes and goes: in front of the dialog while
// it is open, and back where it was when it closes. Behind the message editor the person works in,
// it goes back behind it when Insert Picture's file dialog closes.
TEST(HelpJourney, HelpKeepsItsPlaceInTheStackWhenADialogCloses)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    home.InstallDesktopWithoutPrograms();
    // Over the lower middle of the screen, where the editor's body and the main window are.
    const ScreenRect saved{300, 560, 420, 300};
    SaveHelpWindowPlace(home, saved);
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Readers"); // a message goes to a list
    StateOnceItHolds(program, "mainFrame", &IsActive);
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    HelpShows(program, "IDR_MAINFRAME.htm");

    program.Click("actionCompose");
    program.WaitForWidget("messageEditorWindow/subject");
    Type(program, "messageEditorWindow/ID_FORMAT", "HTML");
    const ScreenRect body = ScreenBox(program, "messageEditorWindow/htmlEditor");
    const std::array<int, 2> inBody = MiddleOfOverlap(body, saved);
    WaitUntilShownAt(program, "messageEditorWindow", inBody[0], inBody[1]);
    program.Click("messageEditorWindow/ID_INSERT_PICTURE");
    EXPECT_TRUE(program.WaitUntil("fileNameEdit", [](const QJsonObject& state) {
        return state["visible"].toBool() && state["active"].toBool();
    })) << "the file dialog did not open with the keyboard";
    WaitUntilShownAt(program, "helpWindow", inBody[0], inBody[1]);
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Escape));
    WaitUntilShownAt(program, "messageEditorWindow", inBody[0], inBody[1]);
    EXPECT_TRUE(program.WaitForWidget("helpWindow")["visible"].toBool()) << "help closed";
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Escape));
    program.WaitForWidget("Yes");
    program.Click("Yes");
    EXPECT_TRUE(program.WaitUntil("mainFrame", [&program](const QJsonObject&) {
        return OpenWindows(program) == QStringList{"helpWindow", "mainFrame"};
    })) << "open now: " << OpenWindows(program).join(", ").toStdString();
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// Help open in front of the main window stays there while Find Subscriber opens over the list's
// sheet and closes by its Cancel as soon as it shows, time after time, and after the sheet closes.
TEST(HelpJourney, HelpStaysInFrontOfTheMainWindowAfterFindSubscriber)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    home.InstallDesktopWithoutPrograms();
    // Over the lower part of the main window, below where the list's sheet opens.
    const ScreenRect saved{300, 760, 420, 200};
    SaveHelpWindowPlace(home, saved);
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Readers");
    StateOnceItHolds(program, "mainFrame", &IsActive);
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    HelpShows(program, "IDR_MAINFRAME.htm");
    const std::array<int, 2> inMain = MiddleOfOverlap(ScreenBox(program, "mainFrame"), saved);
    WaitUntilShownAt(program, "helpWindow", inMain[0], inMain[1]);

    program.Click("actionEdit");
    ShowTab(program, "listPropertySheet/pages", "Subscribers");
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("Find Subscriber, round " + std::to_string(round + 1));
        program.Click("subscribersPage/find");
        program.WaitForWidget("findMemberDialog/query");
        program.Click("findMemberDialog/cancel");
        StateOnceItHolds(program, "listPropertySheet", &IsActive);
        WaitUntilShownAt(program, "helpWindow", inMain[0], inMain[1]);
    }
    program.Click("listPropertySheet/cancel");
    StateOnceItHolds(program, "mainFrame", &IsActive);
    WaitUntilShownAt(program, "helpWindow", inMain[0], inMain[1]);
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

bool AllEnded(const std::vector<pid_t>& processes)
{
    return std::all_of(processes.begin(), processes.end(), &testsupport::ProcessEnded);
}

// A handler that never answers costs one wait. While it lasts the program shows the busy cursor
// and takes keys: F1 pressed again starts no second handler, and Alt+O opens the Options. At the
// bound the handler is ended, with the program it waits for, and the page shows in the help
// window; every later page shows there at once, without the handler.
TEST(HelpJourney, AHandlerThatNeverAnswersCostsOneWaitWhichIsSeen)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    home.InstallHandlerThatNeverAnswers();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    StateOnceItHolds(program, "mainFrame", &IsActive);
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    StateOnceItHolds(program, "mainFrame", [](const QJsonObject& state) {
        return state["cursor"].toString() == "BusyCursor";
    });
    EXPECT_TRUE(program.WaitUntil("mainFrame", [&home](const QJsonObject&) {
        return !home.HandlerProcesses().empty();
    })) << "the handler never started";
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::O));
    WaitForKeyboardIn(program, "optionsSheet", "qt_tabwidget_tabbar");
    EXPECT_EQ(OpenWindows(program), (QStringList{"mainFrame", "optionsSheet"}))
        << "the wait did not last until the Options opened";
    EXPECT_EQ(program.WaitForWidget("optionsSheet")["cursor"].toString().toStdString(),
              "BusyCursor");
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Escape));
    EXPECT_TRUE(WaitForMainWindowAlone(program)) << "Esc did not close the Options";

    HelpShows(program, "IDR_MAINFRAME.htm");
    const std::vector<pid_t> hung = home.HandlerProcesses();
    EXPECT_EQ(hung.size(), 2u) << "not one handler and the program it started";
    EXPECT_TRUE(program.WaitUntil("mainFrame", [&hung](const QJsonObject&) {
        return AllEnded(hung);
    })) << "a process of the handler is left";
    StateOnceItHolds(program, "mainFrame", [](const QJsonObject& state) {
        return state["cursor"].toString() != "BusyCursor";
    });

    SCOPED_TRACE("F1 once more, in the help window: its contents");
    ASSERT_TRUE(PressOnDisplay(DisplayKey::F1));
    HelpShows(program, "index.htm");
    EXPECT_EQ(home.HandlerProcesses().size(), 2u) << "the handler was tried again";
    program.ShowWindow("helpWindow", "close");
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// A handler that waits for the browser it started, which shows a window, has opened the page: the
// browser is left to run, and the page does not show in the help window as well.
TEST(HelpJourney, ABrowserThatTheHandlerWaitsForIsLeftToRun)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    home.InstallBrowserThatTheHandlerWaitsFor();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    program.Click("actionHelpContents");
    const std::filesystem::path log = home.DataFolder() / "log.txt";
    EXPECT_TRUE(program.WaitUntil("mainFrame", [&log](const QJsonObject&) {
        return std::filesystem::exists(log) &&
               testsupport::ReadFileBytes(log).find(
                   "waits for a program it started, which shows a window") != std::string::npos;
    })) << "the handler's wait was not decided";
    // The handler writes down the browser's process after starting it, which may show its window
    // first.
    std::vector<pid_t> browser;
    EXPECT_TRUE(program.WaitUntil("mainFrame", [&](const QJsonObject&) {
        browser = home.HandlerProcesses();
        return browser.size() >= 2;
    }));
    ASSERT_EQ(browser.size(), 2u) << "the handler and the browser";
    EXPECT_FALSE(testsupport::ProcessEnded(browser[1])) << "the browser was ended";
    EXPECT_FALSE(program.Request({{"op", "state"}, {"target", "helpWindow"}})["state"]
                     .toObject()["visible"]
                     .toBool())
        << "the page showed in the help window as well";
    kill(browser[1], SIGTERM);
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
