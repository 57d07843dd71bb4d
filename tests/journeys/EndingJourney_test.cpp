// The program ends when it is asked to, whatever is open or under way: File > Exit with the event
// viewer and a message editor open, and the session's SIGTERM while the first-run wizard is open,
// while the update check waits on a page that never answers, or while the mail cycle waits inside
// a message on a POP3 server that stopped sending. Each time the process ends with code 0 and
// records its orderly end in the data folder.
#include "journeys/ProgramDriver.h"

#include "support/ScriptedPop3.h"
#include "support/ScriptedServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace journeys {
namespace {

// Far below the minute and more that a stalled web request used to hold the exit, and far above
// an orderly exit on a loaded machine: a hang detector.
constexpr Milliseconds kEndBound{20000};

std::string Configuration(const Home& home)
{
    return testsupport::ReadFileBytes(home.DataFolder() / "Zoba.cfg");
}

std::string Log(const Home& home)
{
    const std::filesystem::path log = home.DataFolder() / "log.txt";
    return std::filesystem::exists(log) ? testsupport::ReadFileBytes(log) : std::string();
}

// A web server that takes a request and never answers it.
std::string SilentPageUrl(const testsupport::ScriptedServer& server)
{
    return "http://127.0.0.1:" + std::to_string(server.Port()) + "/check";
}

void NeverAnswer(testsupport::ScriptedServer::Peer& peer)
{
    peer.Stall();
}

constexpr const char* kStalledSubject = "Half a message";

// A mailbox of one message whose download stops after its header and a line of its body: the
// program has the header, logs the message, and waits for a rest that never comes.
testsupport::ScriptedServer::Script StallingMailbox()
{
    const std::string header =
        std::string("From: Reader <reader@example.org>\r\nTo: stall@example.test\r\nSubject: ") +
        kStalledSubject + "\r\nMessage-ID: <half@example.org>\r\n\r\n";
    return testsupport::Pop3Script(
        {{"STAT", "+OK 1 4000\r\n"},
         {"UIDL", "+OK\r\n1 half-1\r\n.\r\n"},
         {"LIST", "+OK\r\n1 4000\r\n.\r\n"},
         {"LIST 1", "+OK 1 4000\r\n"},
         {"TOP 1 0", "+OK\r\n" + header + ".\r\n"},
         {"RETR 1", "+OK 4000 octets\r\n" + header + "The first line\r\n"}},
        "RETR 1");
}

TEST(EndingJourney, ExitWithTheEventViewerAndAnEditorOpenEndsTheProgram)
{
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Ending News");

    SCOPED_TRACE("the event viewer shows the whole log, which is then cut short under it");
    program.Click("actionEventLog");
    program.WaitForWidget("eventViewer");
    program.Click("actionShowAll");
    std::filesystem::resize_file(home.DataFolder() / "log.txt", 0);
    // The picture paints the viewer's rows from the cut log.
    program.CheckWindow("eventViewer", "event-viewer-cut-log.png");

    SCOPED_TRACE("an editor window, and File > Exit");
    program.Click("actionCompose");
    program.WaitForWidget("messageEditorWindow/subject");
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(kEndBound), 0);
    EXPECT_NE(Configuration(home).find("WasShutDown=1"), std::string::npos);
    EXPECT_NE(Configuration(home).find("LoadAtStartup=1"), std::string::npos)
        << "the event viewer was open at the exit";
}

TEST(EndingJourney, SigtermDuringTheFirstRunWizardEndsTheProgramAndTheWizardComesAgain)
{
    Home home;
    RunningProgram program(home);
    ASSERT_TRUE(program.WaitUntil("finish", [](const QJsonObject& state) {
        return state["visible"].toBool();
    })) << "no first-run wizard";
    program.SendSignal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(kEndBound), 0);
    const std::string configuration = Configuration(home);
    EXPECT_NE(configuration.find("WasShutDown=1"), std::string::npos) << configuration;
    EXPECT_EQ(configuration.find("Configured=1"), std::string::npos)
        << "a wizard closed by the session's end is not done";
}

TEST(EndingJourney, SigtermWhileTheUpdateCheckWaitsOnASilentPageEndsTheProgram)
{
    testsupport::ScriptedServer page(&NeverAnswer);
    Home home;
    std::filesystem::create_directories(home.DataFolder());
    testsupport::WriteFileBytes(
        home.DataFolder() / "Zoba.cfg",
        "[Execution]\nConfigured=1\n[General]\nUpdateCheckPage=" + SilentPageUrl(page) + "\n");
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    program.SendSignal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(kEndBound), 0);
    EXPECT_NE(Configuration(home).find("WasShutDown=1"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home.DataFolder() / "LiveReport.snapshots"))
        << "the exit ran in full";
}

TEST(EndingJourney, SigtermWhileAMessageIsHalfReceivedEndsTheProgramAndLeavesTheMessageOnTheServer)
{
    testsupport::ScriptedServer mailbox(StallingMailbox());
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Stalled News", [&] {
        ShowTab(program, "listPropertySheet/pages", "Mail Settings");
        program.WaitForWidget("listPropertySheet/incomingAccounts");
        AddIncomingAccount(program, "stall", "secret", mailbox.Port());
        ChooseNewestIncomingAccount(program);
    });

    SCOPED_TRACE("the mail cycle is inside the message when the session ends");
    EXPECT_TRUE(PressSendReceive(program)) << "Send/Receive never took a click";
    const std::string receiving = "Receiving message \"" + std::string(kStalledSubject) + "\"";
    ASSERT_TRUE(program.WaitUntil(
        "mainFrame",
        [&](const QJsonObject&) { return Log(home).find(receiving) != std::string::npos; }))
        << "the program never logged the message it receives:\n"
        << Log(home);
    ASSERT_NE(Configuration(home).find("WasShutDown=0"), std::string::npos)
        << "the running program has not marked itself as running";
    program.SendSignal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(kEndBound), 0);
    EXPECT_NE(Configuration(home).find("WasShutDown=1"), std::string::npos);
    EXPECT_EQ(mailbox.Received().find("DELE"), std::string::npos)
        << "a message never stored must stay on the server";
}

} // namespace
} // namespace journeys
