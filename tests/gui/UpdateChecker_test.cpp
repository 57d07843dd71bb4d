// The update check against an HTTP server on 127.0.0.1: which answers count as an update, what
// the checker asks for, how the notice waits for an open dialog, and that Stop ends a thread that
// offers its result to a callback that keeps declining it.
#include "gui/shell/UpdateChecker.h"
#include "gui/shell/UpdateNotice.h"

#include "support/ScriptedServer.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "controls/QtMessageBox.h"

#include "../controls/HostileTexts.h"
#include "../controls/MessageBoxDriver.h"
#include "../controls/QtTestApplication.h"

#include <QDialog>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

using testsupport::ScriptedServer;

namespace {

// Answers one request with the status and body, or, for status 0, says nothing for two seconds.
ScriptedServer::Script Answer(int status, std::string body)
{
    return [status, body](ScriptedServer::Peer& peer) {
        while (peer.ReadLine() != "\r\n") {
        }
        if (status == 0) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            return;
        }
        peer.Write("HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    };
}

DownloadTimeouts Quick()
{
    DownloadTimeouts timeouts;
    timeouts.connect = std::chrono::seconds(2);
    timeouts.stalled = std::chrono::seconds(1);
    timeouts.total = std::chrono::seconds(5);
    return timeouts;
}

std::string PageOf(const ScriptedServer& server)
{
    return "http://127.0.0.1:" + std::to_string(server.Port()) + "/check";
}

// Runs one check and returns the flag the callback was given.
bool CheckOnce(const ScriptedServer& server)
{
    UpdateChecker checker(PageOf(server), 2324, Quick());
    std::promise<bool> result;
    checker.Start([&](bool available) {
        result.set_value(available);
        return true;
    });
    bool available = result.get_future().get();
    checker.Stop();
    EXPECT_FALSE(checker.IsRunning());
    return available;
}

} // namespace

TEST(UpdateChecker, OnlyA2xxAnswerOtherThanExactlyNoIsAnUpdate)
{
    struct Case {
        int status;
        const char* body;
        bool update;
    };
    const Case cases[] = {{200, "no", false},  {200, "No", true},  {200, "no\n", true},
                          {200, "yes", true},  {404, "no", false}, {404, "yes", false},
                          {0, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        ScriptedServer server(Answer(c.status, c.body));
        EXPECT_EQ(CheckOnce(server), c.update);
    }
}

TEST(UpdateChecker, AsksForTheBuildAsTheVemloUpdater)
{
    ScriptedServer server(Answer(200, "no"));
    CheckOnce(server);
    const std::string request = server.Received();
    EXPECT_EQ(request.substr(0, request.find("\r\n")),
              "GET /check?rev=2324&full=yes&app=Pursuivo HTTP/1.1");
    EXPECT_NE(request.find("User-Agent: Vemlo Updater\r\n"), std::string::npos) << request;
}

TEST(UpdateChecker, OffersTheResultAgainUntilTaken)
{
    ScriptedServer server(Answer(200, "yes"));
    UpdateChecker checker(PageOf(server), 2324, Quick());
    std::atomic<int> offers{0};
    checker.Start([&](bool) {
        ++offers;
        return false;
    });
    while (offers < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A second start while it runs only replaces the callback.
    std::atomic<int> newOffers{0};
    checker.Start([&](bool) {
        ++newOffers;
        return false;
    });
    while (newOffers < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(server.FinishedConnections(), 1);
    checker.Stop();
    EXPECT_FALSE(checker.IsRunning());
}

TEST(UpdateChecker, StopEndsTheWaitBetweenOffersAndNoOfferFollows)
{
    ScriptedServer server(Answer(200, "yes"));
    // Offers an hour apart: a Stop that waited for the next one would not return within the
    // minute that guards this test against a hang.
    UpdateChecker checker(PageOf(server), 2324, Quick(), std::chrono::hours(1));
    std::promise<void> offered;
    std::atomic<int> offers{0};
    checker.Start([&](bool) {
        if (++offers == 1)
            offered.set_value();
        return false;
    });
    offered.get_future().wait();

    auto stopped = std::async(std::launch::async, [&] { checker.Stop(); });
    ASSERT_EQ(stopped.wait_for(std::chrono::minutes(1)), std::future_status::ready)
        << "Stop waited for the next offer";
    EXPECT_FALSE(checker.IsRunning());
    EXPECT_EQ(offers, 1);
}

TEST(UpdateNotice, WaitsForAnOpenDialogAndShowsOnlyWhenNoticesAreWanted)
{
    int shown = 0;
    UpdateNoticeOffer offer([&] { ++shown; });
    // What was posted to the offer, handled at once.
    auto deliver = [] { QCoreApplication::sendPostedEvents(); };
    auto settle = [](int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    // Runs events until `holds`; a minute bounds it against a hang.
    auto runUntil = [](const std::function<bool()>& holds) {
        QElapsedTimer timer;
        timer.start();
        while (!holds() && timer.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        return holds();
    };

    SetSettingInt(0, Settings::Execution::LiveUpdate);
    std::thread([&] { offer.Post(true); }).join();
    deliver();
    EXPECT_EQ(shown, 0); // taken silently

    SetSettingInt(1, Settings::Execution::LiveUpdate);
    offer.Post(false);
    deliver();
    EXPECT_EQ(shown, 0);

    QDialog dialog;
    dialog.setObjectName("openDialog");
    dialog.open(); // window-modal without blocking the test
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    std::thread([&] { offer.Post(true); }).join();
    deliver();
    EXPECT_TRUE(offer.IsWaiting());
    settle(1200); // offered again and again while the dialog stays open
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(offer.IsWaiting());
    dialog.close();
    EXPECT_TRUE(runUntil([&] { return shown == 1; })) << "not shown once the dialog closed";
    EXPECT_FALSE(offer.IsWaiting());

    dialog.show();
    offer.Post(true);
    deliver();
    EXPECT_TRUE(offer.IsWaiting());
    offer.Cancel();
    dialog.close();
    settle(700);
    EXPECT_EQ(shown, 1);
}

// The notice's link is the program's own markup, built from the setting's address escaped: the
// address shows as it reads and is the link's target, and the notice loads nothing it names.
TEST(UpdateNotice, TheLinkIsBuiltFromTheAddressEscaped)
{
    FifoWatch picture;
    const std::string address = "https://example.org/?a=\"><img src=\"" + picture.Path().string();
    SetSettingString(address, Settings::General::SupportAddress);
    SetMessageBoxHook(&RunQtMessageBox);
    WhenBoxShows([&address](QMessageBox& box) {
        auto* content = box.findChild<QLabel*>("qt_msgbox_informativelabel");
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->textFormat(), Qt::RichText);
        box.grab();
        QTextDocument shown;
        shown.setHtml(content->text());
        EXPECT_TRUE(shown.toPlainText().toStdString().ends_with("contact us:\n\n" + address));
        QStringList targets;
        for (auto part = shown.firstBlock().begin(); !part.atEnd(); ++part)
            if (part.fragment().charFormat().isAnchor())
                targets << part.fragment().charFormat().anchorHref();
        EXPECT_EQ(targets, QStringList{QString::fromStdString(address)});
        OwnButtons(box).front()->click();
    });
    ShowUpdateNotice(nullptr);
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(picture.Readers(), 0);
}
