// What a person on a Linux desktop expects of the main window, under a window manager: its first
// size taken from the screen (this journey's X screen is 1920x1080), menus opened by their Alt
// keys, Ctrl+Q to end the program, and a mail cycle that fails against a stopped POP3 server
// shown as failed in the window itself rather than only in the event log; the Delete key in the
// list view asks about the list it would delete.
#include "journeys/DisplayInput.h"
#include "journeys/ProgramDriver.h"
#include "journeys/WindowManager.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>

namespace journeys {
namespace {

QJsonObject StateOf(RunningProgram& program, const QString& target)
{
    return program.Request({{"op", "state"}, {"target", target}})["state"].toObject();
}

void PressKeys(RunningProgram& program, const QString& target, const QString& keys)
{
    const QJsonObject answer =
        program.Request({{"op", "shortcut"}, {"target", target}, {"keys", keys}});
    EXPECT_TRUE(answer["ok"].toBool()) << answer["error"].toString().toStdString();
}

// A loopback port where no server listens: bound once by us, then closed.
int StoppedServerPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    close(probe);
    return bound ? ntohs(address.sin_port) : 0;
}

TEST(DesktopHabitsJourney, FirstWindowTakesTwoThirdsOfTheScreenAndTheKeysWork)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    program.CheckWindow("mainFrame", "first-window-1920x1080.png");
    const QJsonArray box = StateOf(program, "mainFrame")["geometry"].toArray();
    ASSERT_EQ(box.size(), 4);
    EXPECT_NEAR(box[2].toInt(), 1920 * 2 / 3, 40) << "width";
    EXPECT_NEAR(box[3].toInt(), 1080 * 2 / 3, 40) << "height";

    SCOPED_TRACE("Alt+T opens Tools");
    // The menu bar's keys answer once the window manager has given the window the keyboard.
    WaitForKeyboardIn(program, "mainFrame", "listIconView");
    PressKeys(program, "mainFrame", "Alt+T");
    EXPECT_TRUE(program.WaitUntil("menuTools", [](const QJsonObject& menu) {
        return menu["visible"].toBool();
    })) << "Alt+T did not open the Tools menu";
    // A menu draws its entries itself (no child widgets): a picture only, no layout check.
    const QString picture = QString::fromStdString((ScreenshotFolder() / "tools-menu.png").string());
    EXPECT_TRUE(program.Request({{"op", "grab"}, {"target", "menuTools"}, {"file", picture}})["ok"]
                    .toBool());
    PressKeys(program, "menuTools", "Esc");
    EXPECT_TRUE(program.WaitUntil("menuTools", [](const QJsonObject& menu) {
        return !menu["visible"].toBool();
    }));

    SCOPED_TRACE("Ctrl+Q ends the program after its question");
    PressKeys(program, "mainFrame", "Ctrl+Q");
    program.WaitForWidget("Yes");
    program.Click("Yes");
    EXPECT_EQ(program.WaitForExit(), 0);
}

// Where the window manager shows the window once it has given it the keyboard, twice the same.
std::array<int, 2> SettledPlace(RunningProgram& program, const QString& window)
{
    EXPECT_TRUE(program.WaitUntil(window,
                                  [](const QJsonObject& state) {
                                      return state["active"].toBool() &&
                                             state["nativeWindow"].toString() ==
                                                 QString::number(ActiveWindowOnDisplay());
                                  }))
        << window.toStdString() << " never got the keyboard";
    const std::uint32_t native = StateOf(program, window)["nativeWindow"].toString().toUInt();
    std::optional<std::array<int, 2>> place, before;
    EXPECT_TRUE(program.WaitUntil(window, [&](const QJsonObject&) {
        before = place;
        place = WindowPlaceOnDisplay(native);
        return place && place == before;
    }));
    return place.value_or(std::array<int, 2>{-1, -1});
}

std::array<int, 2> OpenEditor(RunningProgram& program)
{
    program.Click("actionCompose");
    program.WaitForWidget("messageEditorWindow/subject");
    return SettledPlace(program, "messageEditorWindow");
}

void CloseEditor(RunningProgram& program)
{
    PressKeys(program, "messageEditorWindow", "Esc");
    program.WaitForWidget("Yes");
    program.Click("Yes");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
}

// The message editor opens where it was left, each time and after a restart, also once moved by
// its title bar; the main window starts again where it was.
TEST(DesktopHabitsJourney, WindowsOpenWhereTheyWereLeft)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    std::array<int, 2> editorLeftAt{}, mainLeftAt{};
    {
        RunningProgram program(home);
        ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
        MakeMailingList(program, "Readers"); // a message goes to a list
        const std::array<int, 2> first = OpenEditor(program);
        CloseEditor(program);
        EXPECT_EQ(OpenEditor(program), first) << "the second opening";

        // The title bar lies just above the window's inside, where the window manager shows it.
        const QJsonObject state = program.WaitForWidget("messageEditorWindow");
        const int titleX = first[0] + state["screen"].toArray()[2].toInt() / 2;
        const int titleY = first[1] - 8;
        const std::uint32_t native = state["nativeWindow"].toString().toUInt();
        const std::array<int, 2> moved{first[0] + 120, first[1] - 20};
        EXPECT_TRUE(DragOnDisplay(titleX, titleY, titleX + 120, titleY - 20,
                                  [&] { return WindowPlaceOnDisplay(native) == moved; }));
        EXPECT_TRUE(program.WaitUntil("messageEditorWindow", [&](const QJsonObject&) {
            const std::array<int, 4> box = ScreenBox(program, "messageEditorWindow");
            return box[0] == moved[0] && box[1] == moved[1];
        })) << "the program never heard of the move";
        CloseEditor(program);
        editorLeftAt = OpenEditor(program);
        EXPECT_EQ(editorLeftAt, moved) << "where it was moved to";
        CloseEditor(program);
        mainLeftAt = SettledPlace(program, "mainFrame");
        program.ExitThroughMenu();
        ASSERT_EQ(program.WaitForExit(), 0);
    }
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    EXPECT_EQ(SettledPlace(program, "mainFrame"), mainLeftAt) << "the main window after a restart";
    EXPECT_EQ(OpenEditor(program), editorLeftAt) << "the editor after a restart";
    CloseEditor(program);
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

TEST(DesktopHabitsJourney, CycleAgainstAStoppedServerShowsTheErrorInTheMainWindow)
{
    const int port = StoppedServerPort();
    ASSERT_GT(port, 0);
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Stopped Server", [&] {
        ShowTab(program, "listPropertySheet/pages", "Mail Settings");
        program.WaitForWidget("listPropertySheet/incomingAccounts");
        AddIncomingAccount(program, "garden", "secret", port);
        ChooseNewestIncomingAccount(program);
    });

    ASSERT_TRUE(PressSendReceive(program)) << "Send/Receive never took a click";
    EXPECT_TRUE(program.WaitUntil("cycleErrorIcon", [](const QJsonObject& icon) {
        return icon["visible"].toBool();
    })) << "no error sign in the status bar";
    EXPECT_TRUE(program.WaitUntil("messagePane", [](const QJsonObject& pane) {
        const QString text = pane["text"].toString();
        return text.startsWith("Done with errors.") || text.startsWith("Mail cycle failed:");
    })) << "the message pane says: " << StateOf(program, "messagePane")["text"].toString().toStdString();
    program.CheckWindow("mainFrame", "cycle-error.png");

    SCOPED_TRACE("Delete in the list view asks about the list by name");
    PressKeys(program, "mainFrame/listIconView", "Del");
    program.WaitForWidget("messageBox");
    EXPECT_EQ(StateOf(program, "messageBox/qt_msgbox_label")["text"].toString().toStdString(),
              "Delete \"Stopped Server\" and its 0 member(s)?");
    program.Click("No");

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
