// What a person on a Linux desktop expects of the main window, under a window manager: its first
// size taken from the screen (this journey's X screen is 1920x1080), menus opened by their Alt
// keys, Ctrl+Q to end the program, and a mail cycle that fails against a stopped POP3 server
// shown as failed in the window itself rather than only in the event log; the Delete key in the
// list view asks about the list it would delete.
#include "journeys/ProgramDriver.h"
#include "journeys/WindowManager.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
