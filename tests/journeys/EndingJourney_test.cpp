// The program ends when it is asked to, whatever is open or under way: File > Exit with the event
// viewer and a message editor open, and the session's SIGTERM while the first-run wizard is open
// or while the update check waits on a page that never answers. Each time the process ends with
// code 0 and records its orderly end in the data folder.
#include "journeys/ProgramDriver.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace journeys {
namespace {

// Far below the minute and more that a stalled web request used to hold the exit, and far above
// an orderly exit on a loaded machine: a hang detector.
constexpr Milliseconds kEndBound{20000};

std::string Configuration(const Home& home)
{
    return testsupport::ReadFileBytes(home.DataFolder() / "Zoba.cfg");
}

// A web server that takes connections and never answers: the kernel accepts them into the
// backlog of a socket that nobody reads.
class SilentWebServer {
public:
    SilentWebServer()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no loopback port";
        port_ = ntohs(address.sin_port);
    }
    ~SilentWebServer() { close(fd_); }
    SilentWebServer(const SilentWebServer&) = delete;
    SilentWebServer& operator=(const SilentWebServer&) = delete;
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/check"; }

private:
    int fd_ = -1;
    int port_ = 0;
};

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
    SilentWebServer page;
    Home home;
    std::filesystem::create_directories(home.DataFolder());
    testsupport::WriteFileBytes(home.DataFolder() / "Zoba.cfg",
                                "[Execution]\nConfigured=1\n[General]\nUpdateCheckPage=" +
                                    page.Url() + "\n");
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    program.SendSignal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(kEndBound), 0);
    EXPECT_NE(Configuration(home).find("WasShutDown=1"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home.DataFolder() / "LiveReport.snapshots"))
        << "the exit ran in full";
}

} // namespace
} // namespace journeys
