// The "Click-Tracking" tab and its link dialog, offscreen, over the data folder's LinkTracker.dat
// and a click-tracking service on 127.0.0.1 started by the test.
#include "clicktracking/LinkCollection.h"
#include "clicktracking/TrackingAddress.h"
#include "controls/ReportCtrl.h"
#include "controls/WaitDialogView.h"
#include "engine/TrackingLinkSource.h"
#include "gui/status/LinkEditorDialog.h"
#include "gui/status/TrackingReportCtrl.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/Settings.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"
#include "support/ScriptedServer.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

using LinkTracker::CLink;
using LinkTracker::CLinkCollection;
using testsupport::ScriptedServer;

namespace {

// A click-tracking service answering each request with the next scripted body (status 200).
// Given a gate, it answers only once the gate opens, so that the test sees what the program
// shows while it waits for the answer; bounded, so that a gate never opened fails the test
// instead of hanging it.
class ClickService {
public:
    // Binding port and setting together here means a test only has to declare a service before its
    // tab: the address names whatever port the server got, so no fixed port has to be free.
    explicit ClickService(std::vector<std::string> replies, std::shared_future<void> gate = {})
        : replies_(std::move(replies)), gate_(std::move(gate)),
          server_([this](ScriptedServer::Peer& peer) { Serve(peer); })
    {
        SetSettingString("http://127.0.0.1:" + std::to_string(server_.Port()) + "/track.php",
                         LinkTracker::kServiceAddressSetting);
    }
    // The setting outlives the service, so it is emptied here; a later test would otherwise call a
    // port that nobody serves any more. The body runs before the members go, so the address is
    // withdrawn first.
    ~ClickService() { SetSettingString("", LinkTracker::kServiceAddressSetting); }
    // Returns a copy taken under the lock, since Serve may append a target on the server's side
    // while the test reads.
    std::vector<std::string> Targets()
    {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    // Serves one request per connection: it notes the target, picks the reply by the request's
    // place in the sequence, waits for the gate if there is one, answers and closes.
    void Serve(ScriptedServer::Peer& peer)
    {
        std::string requestLine = peer.ReadLine();
        // Skips the headers. ReadLine keeps the line end, so the blank line that closes them is
        // "\r\n", two characters long, and ends the loop.
        while (peer.ReadLine().size() > 2) {
        }
        std::string body;
        {
            // The lock is given up before the wait at the gate; held through it, it would block
            // Targets() for as long as the gate stays shut.
            std::lock_guard lock(mutex_);
            // Cuts the target out from between "GET " (4 characters) and " HTTP/". For "GET
            // /track.php?s=on&i=ab12 HTTP/1.1" the second mark is at 26, so 26 - 4 = 22 characters
            // are taken from position 4.
            targets_.push_back(requestLine.substr(4, requestLine.rfind(" HTTP/") - 4));
            // The target was just added, so the first request gets reply 0, the second reply 1.
            // One request more than was scripted makes at() throw.
            body = replies_.at(targets_.size() - 1);
        }
        // A default-made shared_future has no state to wait on, hence the check. Once opened, the
        // gate stays open, so later requests pass without waiting.
        if (gate_.valid())
            gate_.wait_for(std::chrono::seconds(30));
        peer.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\nConnection: close\r\n\r\n" + body);
        peer.Close();
    }

    std::mutex mutex_; // guards targets_
    std::vector<std::string> targets_;
    std::vector<std::string> replies_;
    std::shared_future<void> gate_;
    // Declared last, so it is made after the members Serve uses and destroyed before them.
    ScriptedServer server_;
};

// The program's message boxes, answered by the test and remembered.
struct Boxes {
    // Static because the hook is a plain function without an object; the values therefore carry
    // over from test to test until SetUp resets them.
    static inline std::vector<std::string> shown;
    static inline int answer = IDYES;
    // Stands in for the person: the returned answer counts as the button pressed, and only the
    // main instruction is kept for comparison.
    static int Answer(MessageBoxRequest& request)
    {
        shown.push_back(request.mainInstruction);
        return answer;
    }
};

// Each test starts without a link file, with no boxes remembered and with Yes as the answer. Tests
// meet the tab through the real file: Store writes it before the tab is made, Stored reads it back
// afterwards.
class TrackingReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A static initialiser runs once per process, so the wait dialog is installed by the first
        // test only. The comma expression gives the bool its value whatever the call returns.
        static bool waitDialogInstalled = (InstallWaitDialog(), true);
        (void)waitDialogInstalled;
        // Removing a file that does not exist is no error, so this also holds for the first test.
        std::filesystem::remove(GetLinkTrackerFilePath());
        Boxes::shown.clear();
        Boxes::answer = IDYES;
        SetMessageBoxHook(&Boxes::Answer);
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    static void Store(const std::vector<CLink>& links)
    {
        CLinkCollection collection;
        for (const CLink& link : links)
            collection.AddLink(link);
        collection.Save(GetLinkTrackerFilePath());
    }
    // Runs the GUI's events until the tab has the links its worker read.
    static void WaitUntilRead(CTrackingReportCtrl& tab)
    {
        QElapsedTimer waited; // a hang detector, not a time bound
        waited.start();
        while (tab.IsLoading() && waited.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        // A failed ASSERT leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to end the test as well.
        ASSERT_FALSE(tab.IsLoading()) << "the links were never read";
    }
    // Reads the file anew at each call, so expectations made on it concern what was saved and not
    // what the tab holds in memory.
    static CLinkCollection Stored()
    {
        CLinkCollection collection;
        collection.Load(GetLinkTrackerFilePath());
        return collection;
    }
    // Goes through the filter model, so the row is the one the list shows. The tests use column 0
    // for the name and column 2 for the clicks.
    static QString Cell(CTrackingReportCtrl& tab, int row, int column)
    {
        return tab.Filter()->index(row, column).data().toString();
    }
    // Fills the link dialog once it shows and confirms it.
    static void WhenDialogShows(const QString& name, const QString& url)
    {
        // Must be set up before the click that opens the dialog, as that click returns only after
        // the dialog has closed. The timer fires inside the dialog's own event loop; name and url
        // are captured by value because this function has returned by then.
        QTimer::singleShot(0, [name, url] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            Child<QLineEdit>(*dialog, "name")->setText(name);
            Child<QLineEdit>(*dialog, "url")->setText(url);
            Child<QPushButton>(*dialog, "ok")->click();
        });
    }

    // Initialised before SetUp and the test body, because Qt needs the application object before
    // the first widget.
    QApplication& application = TestApplication();
};

TEST(LinkEditorDialog, ShowsTheMergeFieldAndPutsHttpBeforeTheUrl)
{
    struct Case {
        const char* stored;
        const char* shown;
        const char* typed;
        const char* afterOk;
    };
    const Case cases[] = {
        {"http://example.com/a", "example.com/a", "www.example.com/b", "http://www.example.com/b"},
        {"", "", "HTTP://Example.com", "HTTP://Example.com"},
        {"https://example.com", "https://example.com", "https://shop.example.com",
         "https://shop.example.com"},
    };
    for (const Case& c : cases) {
        LinkTracker::CLinkEditor editor(CLink("news", c.stored, 0, 0));
        CLinkEditorDialog dialog(editor);
        EXPECT_EQ(Child<QLineEdit>(dialog, "url")->text(), c.shown) << c.stored;
        EXPECT_EQ(Child<QLabel>(dialog, "mergeField")->text(), "$(LINK: news)");
        // The merge field has to follow the name while it is typed, before OK.
        Child<QLineEdit>(dialog, "name")->setText("offer");
        EXPECT_EQ(Child<QLabel>(dialog, "mergeField")->text(), "$(LINK: offer)");
        Child<QLineEdit>(dialog, "url")->setText(c.typed);
        Child<QPushButton>(dialog, "ok")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(editor.GetLink().GetUrl(), c.afterOk);
        EXPECT_EQ(editor.GetLink().GetId(), "offer");
    }
}

TEST_F(TrackingReportTest, ARefusedNameOrUrlIsShownAndTheDialogStaysOpen)
{
    struct Case {
        const char* name;
        const char* url;
        const char* refusal;
    };
    // Each case spoils one field only, so the message tells which check refused. Blanks and tabs
    // alone count as empty.
    const Case cases[] = {{" \t", "example.com", "Name of the link must not be empty"},
                          {"news", "  ", "The URL must not be empty"}};
    for (const Case& c : cases) {
        Boxes::shown.clear();
        // Braces, since with parentheses around CLink() this line would declare a function.
        LinkTracker::CLinkEditor editor{CLink()};
        CLinkEditorDialog dialog(editor);
        // Shown without a nested event loop, so the test goes on and can see whether OK closed the
        // dialog.
        dialog.show();
        Child<QLineEdit>(dialog, "name")->setText(c.name);
        Child<QLineEdit>(dialog, "url")->setText(c.url);
        Child<QPushButton>(dialog, "ok")->click();
        EXPECT_TRUE(dialog.isVisible()) << c.refusal;
        EXPECT_EQ(Boxes::shown, std::vector<std::string>{c.refusal});
    }
}

// Add saves the link, then Refresh registers it on a worker while the wait window shows and the
// GUI thread keeps answering; a second Refresh updates the known link and reads its clicks.
TEST_F(TrackingReportTest, AnAddedLinkIsRegisteredAndRefreshReadsItsClicks)
{
    // The service answers once the wait window has shown.
    std::promise<void> shown;
    // The replies in order: the new link is registered under ab12, the second refresh updates it,
    // and its clicks are read as 17. The gate holds back the first of them.
    ClickService service({"OK ab12", "OK", "OK17"}, shown.get_future().share());
    CTrackingReportCtrl tab;
    ASSERT_NO_FATAL_FAILURE(WaitUntilRead(tab));
    tab.show();
    bool waitShownDuringRefresh = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        WaitProgressState state = GetWaitProgressState();
        // The flag is tested first because set_value throws on a promise already fulfilled, and
        // the timer keeps firing. The line list is checked before front(), which needs an element.
        if (!waitShownDuringRefresh && IsWaitProgressShown() && !state.lines.empty() &&
            state.lines.front().text == "Synchronizing with the server...") {
            waitShownDuringRefresh = true;
            shown.set_value();
        }
    });
    probe.start(10);

    WhenDialogShows("news", "example.com/news");
    // Returns only once the dialog, the save and the refresh are over, so the file can be checked
    // straight away. Had the GUI thread been blocked, the probe would not have opened the gate and
    // the flag would still be false.
    Child<QPushButton>(tab, "add")->click();
    EXPECT_TRUE(waitShownDuringRefresh) << "the GUI thread ran while the service answered";
    ASSERT_EQ(Stored().GetCount(), 1);
    EXPECT_EQ(Stored().GetLink(0).GetRemoteId(), "ab12");
    EXPECT_EQ(Stored().GetLink(0).GetUrl(), "http://example.com/news");
    ASSERT_EQ(tab.Filter()->rowCount(), 1);
    EXPECT_EQ(Cell(tab, 0, 0), "news");
    EXPECT_EQ(Cell(tab, 0, 2), "0");

    Child<QPushButton>(tab, "refresh")->click();
    EXPECT_EQ(Cell(tab, 0, 2), "17");
    EXPECT_EQ(Stored().GetLink(0).GetClicks(), 17);
    ASSERT_EQ(service.Targets().size(), 3u);
    // The third request asks for the clicks by the remote id the service gave at registration, not
    // by the link's name.
    EXPECT_EQ(service.Targets()[2], "/track.php?s=on&i=ab12");
    EXPECT_TRUE(Boxes::shown.empty());
}

TEST_F(TrackingReportTest, AFailedRefreshKeepsTheLinksSynchronisedBeforeTheFailure)
{
    Store({CLink("one", "http://example.com/1", 0, 0), CLink("two", "http://example.com/2", 0, 0)});
    // The first link is registered, the second is answered with a text that is not an OK; that
    // text reaches the person word for word.
    ClickService service({"OK ab12", "Database down"});
    CTrackingReportCtrl tab;
    ASSERT_NO_FATAL_FAILURE(WaitUntilRead(tab));

    Child<QPushButton>(tab, "refresh")->click();

    EXPECT_EQ(Boxes::shown, std::vector<std::string>{"Database down"});
    CLinkCollection stored = Stored();
    ASSERT_EQ(stored.GetCount(), 2);
    EXPECT_EQ(stored.GetLink(0).GetRemoteId(), "ab12") << "not registered twice next time";
    EXPECT_EQ(stored.GetLink(1).GetRemoteId(), "");
    EXPECT_TRUE(tab.Editor().GetLinks() == stored) << "the list shows what the file holds";
}

// A file with one bad byte is kept aside and the person told; adding a link then writes a new file
// and leaves the damaged one whole.
TEST_F(TrackingReportTest, AnUnreadableFileIsKeptAsideAndTheNextAddLeavesItWhole)
{
    const std::filesystem::path file = GetLinkTrackerFilePath();
    const std::string damaged = "<ObjectStreamRoot>\r\n<LinkTracker-LinkCollection>\r\n"
                                "<LinkTracker-Link id=\"a\" url=\"u\" impressions=\"1\" "
                                "clicks=\"2x\" remote-id=\"r\"/>\r\n";
    testsupport::WriteFileBytes(file, damaged);
    // Adding a link also refreshes, so one reply is needed for registering it.
    ClickService service({"OK ab12"});
    CTrackingReportCtrl tab;
    ASSERT_NO_FATAL_FAILURE(WaitUntilRead(tab));
    EXPECT_EQ(Boxes::shown,
              std::vector<std::string>{"The click-tracking links could not be read."});
    const std::filesystem::path aside = file.string() + ".unreadable-1";
    EXPECT_EQ(testsupport::ReadFileBytes(aside), damaged);
    EXPECT_EQ(tab.Filter()->rowCount(), 0);

    WhenDialogShows("news", "example.com/news");
    Child<QPushButton>(tab, "add")->click();
    EXPECT_EQ(Stored().GetCount(), 1);
    EXPECT_EQ(testsupport::ReadFileBytes(aside), damaged);
    // SetUp removes only the link file, so the copy set aside has to be removed here.
    std::filesystem::remove(aside);
}

TEST_F(TrackingReportTest, DeleteAsksAndWithoutASelectionNothingHappens)
{
    Store(
        {CLink("a", "http://a", 0, 1), CLink("b", "http://b", 0, 2), CLink("c", "http://c", 0, 3)});
    CTrackingReportCtrl tab;
    ASSERT_NO_FATAL_FAILURE(WaitUntilRead(tab));
    Child<QPushButton>(tab, "delete")->click();
    Child<QPushButton>(tab, "edit")->click();
    EXPECT_TRUE(Boxes::shown.empty()) << "no row selected: no question, no dialog";

    // Row 1 is "b". Answering No must leave all three links; answering Yes to the same question
    // then removes just that one, and "c" moves up to row 1.
    tab.Report()->SelectRow(1);
    Boxes::answer = IDNO;
    Child<QPushButton>(tab, "delete")->click();
    EXPECT_EQ(Stored().GetCount(), 3);
    Boxes::answer = IDYES;
    Child<QPushButton>(tab, "delete")->click();
    EXPECT_EQ(Boxes::shown, (std::vector<std::string>{"Delete this link?", "Delete this link?"}));
    CLinkCollection stored = Stored();
    ASSERT_EQ(stored.GetCount(), 2);
    EXPECT_EQ(stored.GetLink(0).GetId(), "a");
    EXPECT_EQ(stored.GetLink(1).GetId(), "c");
    EXPECT_EQ(Cell(tab, 1, 0), "c");
}

TEST_F(TrackingReportTest, RefreshWithoutAServiceAddressSaysSoAndChangesNothing)
{
    Store({CLink("a", "http://a", 0, 4)});
    CTrackingReportCtrl tab;
    ASSERT_NO_FATAL_FAILURE(WaitUntilRead(tab));
    Child<QPushButton>(tab, "refresh")->click();
    // Stops the test before Boxes::shown[0] is read from an empty list.
    ASSERT_EQ(Boxes::shown.size(), 1u);
    EXPECT_NE(Boxes::shown[0].find("No address of the click-tracking service"), std::string::npos);
    EXPECT_EQ(Stored().GetLink(0).GetClicks(), 4);
}

// The file is read on a worker, never on the GUI thread; until its links arrive the commands do
// nothing, so that no save can replace links not yet read.
TEST_F(TrackingReportTest, TheFileIsReadOffTheGuiThreadAndTheCommandsWaitForIt)
{
    Store({CLink("a", "http://a", 0, 1), CLink("b", "http://b", 0, 2)});
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the worker writes it and the test thread reads it. Like the future, it is
    // declared before the tab, so it outlives the tab whose reader refers to it.
    std::atomic<std::thread::id> readOn;
    CTrackingReportCtrl tab(nullptr, [&](LinkTracker::CLinkTracker& tracker,
                                         const std::filesystem::path& file) {
        readOn = std::this_thread::get_id();
        // Bounded only so that a read on the GUI thread fails the test instead of hanging it.
        released.wait_for(std::chrono::seconds(30));
        return LinkTracker::LoadSettingUnreadableAside(tracker, file);
    });
    EXPECT_TRUE(tab.IsLoading());
    EXPECT_FALSE(Child<QPushButton>(tab, "delete")->isEnabled());
    tab.Report()->SelectRow(0);
    // Called directly because clicking a disabled button does nothing; this shows that the
    // commands themselves hold back too while the links are being read.
    tab.OnDelete();
    tab.OnRefresh();
    EXPECT_TRUE(Boxes::shown.empty()) << "no command ran while the file was read";

    release.set_value();
    ASSERT_NO_FATAL_FAILURE(WaitUntilRead(tab));
    EXPECT_NE(readOn.load(), std::this_thread::get_id());
    EXPECT_TRUE(Child<QPushButton>(tab, "delete")->isEnabled());
    ASSERT_EQ(tab.Filter()->rowCount(), 2);
    EXPECT_EQ(Cell(tab, 1, 0), "b");
    // Both links are still in the file, so the early Delete and Refresh saved nothing over them.
    EXPECT_EQ(Stored().GetCount(), 2);
}

} // namespace
