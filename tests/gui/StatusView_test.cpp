// The status view's other pages offscreen: the incoming mail report fed by a real incoming mail
// manager's signals from an engine-like thread, the event log fed by the program log, the quick
// search over all pages, the click-tracking page as the program provides it, and the event viewer
// over a large log.txt.
#include "gui/status/CEventLogCtrl.h"
#include "gui/status/CIncomingMailReportCtrl.h"
#include "gui/status/CLogDetailsWindow.h"
#include "gui/status/CStatusView.h"
#include "gui/status/LogLineIndex.h"
#include "gui/status/LogLineSinks.h"
#include "gui/status/TrackingReportCtrl.h"
#include "gui/status/TrackingStatusPage.h"

#include "clicktracking/LinkCollection.h"
#include "controls/ReportCtrl.h"
#include "engine/TrackingLinkSource.h"
#include "receivedaemon/AccountImpl.h"
#include "receivedaemon/AccountTypeList.h"
#include "receivedaemon/IncomingMailManager.h"
#include "support/TestSupport.h"
#include "utility/log/LogFile.h"
#include "utility/log/LogLine.h"

#include "../controls/HostileTexts.h"
#include "../controls/WidgetTesting.h"
#include "ReportTesting.h"

#include <QFont>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>

#include <fstream>
#include <thread>

namespace {

using reporttest::TickUntil;
// Feeds the status view's pages the way the program does and reads back what their models and
// widgets show. Messages and log lines may be added on other threads; they become rows when the
// page's Tick runs on the GUI thread, which is why tests tick before they look. Searches narrow a
// proxy model while the page's own model keeps its rows. The last tests cover the event viewer and
// its line index over real files, including a file cut short while it is indexed. The log file,
// the tracked links file and the box answer are shared by tests, so each test writes what it needs
// first.
testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new reporttest::QtEnvironment);

class IncomingMailReportTest : public testing::Test {
protected:
    // Raised on a thread of its own, as the engine's download and processing threads do.
    void OnEngineThread(const std::function<void()>& work) { std::thread(work).join(); }
    // Bold marks a message whose actions have not been shown yet; the font is read from the row's
    // first column.
    static bool IsBold(CIncomingMailReportCtrl& report, int row)
    {
        return report.Model().index(row, 0).data(Qt::FontRole).value<QFont>().bold();
    }
    static QString Preview(CIncomingMailReportCtrl& report, int row)
    {
        return report.Model().index(row, 0).data(IncomingMailModel::PreviewRole).toString();
    }

    // Declared before the manager, which is built from this path.
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("incoming");
    IncomingMailManager manager_{folder_, ReceiveDaemon::CreateAccountByTypeName};
};

TEST_F(IncomingMailReportTest, RowsAreBoldUntilTheirOwnAccountsActionsArrive)
{
    CIncomingMailReportCtrl report(manager_, nullptr);
    OnEngineThread([this] {
        // Accounts 1 and 2 both get a message with UID-1, so a UID alone does not identify a row.
        manager_.MessageReceiving(1, "Join", "Ann Lee <ann@example.org>", "a@example.test, b@x",
                                  "UID-1");
        manager_.MessageReceiving(2, "Other", "bob@example.org", "c@example.test", "UID-1");
        manager_.MessageReceiving(1, "Later", "cat@example.org", "a@example.test", "UID-2");
    });
    ASSERT_TRUE(TickUntil([&] { report.Tick(); }, [&] { return report.Model().rowCount() == 3; }));
    EXPECT_EQ(report.Model().index(0, IncomingMailModel::From).data().toString(),
              "Ann Lee <ann@example.org>");
    EXPECT_EQ(report.Model().index(0, IncomingMailModel::To).data().toString(), "a@example.test")
        << "the first recipient only";
    EXPECT_EQ(report.Model().index(1, IncomingMailModel::From).data().toString(), "bob@example.org");
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(IsBold(report, row)) << row;

    // The third call names account 9, while the only UID-2 belongs to account 1. Matching by UID
    // alone would wrongly put its text on row 2.
    OnEngineThread([this] {
        manager_.MessageProcessed(1, {"Subscribed ann@example.org", "Sent reply"}, "UID-1");
        manager_.MessageProcessed(2, {}, "UID-1");
        manager_.MessageProcessed(9, {"never shown"}, "UID-2");
    });
    // Row 1 is the later of the two rows that change, so row 0 can be checked after this wait too.
    ASSERT_TRUE(TickUntil([&] { report.Tick(); }, [&] { return !IsBold(report, 1); }));
    // Each action takes a line of its own, and the last one ends with a line break as well.
    EXPECT_EQ(Preview(report, 0), "Subscribed ann@example.org\nSent reply\n");
    // An empty list of actions still counts as processed: the row loses its bold and says there
    // were none.
    EXPECT_EQ(Preview(report, 1), IncomingMailModel::kNoActions) << "its own account's actions";
    EXPECT_FALSE(IsBold(report, 0));
    EXPECT_TRUE(IsBold(report, 2)) << "another account's UID-2";
    EXPECT_TRUE(Preview(report, 2).isEmpty());
}

TEST_F(IncomingMailReportTest, FilterAndShowActionsLeaveOtherMessagesAlone)
{
    CIncomingMailReportCtrl report(manager_, nullptr);
    // Set before the messages arrive, so it decides which of them become rows: account 7 passes,
    // account 8 does not.
    report.SetAccountFilter([](std::int64_t account) { return account == 7; });
    report.SetShowActions(false);
    OnEngineThread([this] {
        manager_.MessageReceiving(7, "Mine", "ann@example.org", "me@example.test", "U1");
        manager_.MessageReceiving(8, "Theirs", "bob@example.org", "them@example.test", "U2");
        manager_.MessageProcessed(7, {"Sent reply"}, "U1");
    });
    ASSERT_TRUE(TickUntil([&] { report.Tick(); }, [&] { return report.Model().rowCount() >= 1; }));
    // The wait ends at the first row. One more tick gives a row let in by mistake the chance to
    // appear before the count is checked.
    report.Tick();
    ASSERT_EQ(report.Model().rowCount(), 1);
    EXPECT_EQ(report.Model().index(0, IncomingMailModel::Subject).data().toString(), "Mine");
    // Account 7's message was processed, but with actions switched off the row stays as it
    // arrived.
    EXPECT_TRUE(IsBold(report, 0)) << "actions are not shown";
    // With nothing selected the UID is an empty text.
    EXPECT_EQ(report.GetSelectedMessageUid(), "");
    report.SelectRow(0);
    EXPECT_EQ(report.GetSelectedMessageUid(), "U1");
}

// Row by row, the column shows what a label shows of each hostile text.
void ExpectColumnShows(const QAbstractItemModel& model, int column,
                       const std::vector<HostileText>& hostiles)
{
    // Stops here on a different count, as the loop uses the row number as an index into the texts.
    ASSERT_EQ(model.rowCount(), int(hostiles.size()));
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.index(row, column).data().toString().toStdString(), hostiles[row].shown)
            << hostiles[row].name;
}

// A received message's subject is outside text: its row shows it as it reads and loads nothing.
TEST_F(IncomingMailReportTest, ASubjectShowsAsItReads)
{
    // Its path is put into the hostile texts as a picture to load; zero readers at the end shows
    // that nothing opened it.
    FifoWatch picture;
    const std::vector<HostileText> hostiles = HostileTexts(picture.Path());
    CIncomingMailReportCtrl report(manager_, nullptr);
    report.resize(800, 400);
    report.show();
    OnEngineThread([&] {
        // The name serves as the UID, so each text gets a row of its own.
        for (const HostileText& hostile : hostiles)
            manager_.MessageReceiving(1, hostile.text, "ann@example.org", "me@example.test",
                                      hostile.name);
    });
    ASSERT_TRUE(TickUntil([&] { report.Tick(); },
                          [&] { return report.Model().rowCount() == int(hostiles.size()); }));
    ExpectColumnShows(report.Model(), IncomingMailModel::Subject, hostiles);
    // Paints the report into a pixmap, so the check for readers comes after the texts were really
    // drawn.
    report.grab();
    EXPECT_EQ(picture.Readers(), 0);
}

class EventLogTest : public testing::Test {};

TEST_F(EventLogTest, ABurstIsTrimmedTo4900AndDebugLinesNeverArrive)
{
    CEventLogCtrl log(nullptr);
    std::thread writer([&log] {
        // 5001 lines are cut to 4900, so the oldest 101, events 0 to 100, are gone and the first
        // row is event 101.
        for (int i = 0; i < 5001; ++i)
            log.AddEvent("2026-12-14 10:00:00", LogLevel::Info, "event " + std::to_string(i));
    });
    // The lines come from another thread but turn into rows in Tick, on this one.
    writer.join();
    EXPECT_TRUE(log.Tick());
    ASSERT_EQ(log.Model().rowCount(), 4900);
    EXPECT_EQ(log.Model().index(0, EventLogModel::Message).data().toString(), "event 101");
    EXPECT_EQ(log.Model().index(4899, EventLogModel::Message).data().toString(), "event 5000");

    log.Reset();
    // These lines go through the program's log dispatch, not AddEvent. Both debug levels are held
    // back, and the one row left is the warning, whose level has the number 0.
    for (LogLevel level : {LogLevel::Debug, LogLevel::Debug2, LogLevel::Warning})
        DispatchLogLine(0, FormatLogLine(0, level, "", "level " + std::to_string(int(level))));
    log.Tick();
    ASSERT_EQ(log.Model().rowCount(), 1);
    EXPECT_EQ(log.Model().index(0, EventLogModel::Message).data().toString(), "level 0");
}

TEST_F(EventLogTest, QuickSearchFiltersEveryPageOnlyWhenItsTextChanges)
{
    std::filesystem::path folder = testsupport::MakeScratchFolder("status");
    IncomingMailManager manager(folder, ReceiveDaemon::CreateAccountByTypeName);
    // Only the incoming source is set. The tabs without a source stay in their places but are
    // disabled, so the count is still 4.
    StatusViewSources sources;
    sources.incoming = &manager;
    CStatusView view(sources, ApplicationServices{}, nullptr);
    EXPECT_EQ(view.Tabs()->count(), 4);
    EXPECT_EQ(view.Tabs()->tabText(CStatusView::IncomingTab), "Incoming Mail");
    EXPECT_FALSE(view.Tabs()->isTabEnabled(CStatusView::OutgoingTab)) << "no job store here";
    EXPECT_FALSE(view.Tabs()->isTabEnabled(CStatusView::ClickTrackingTab));
    for (const char* text : {"alpha one", "beta two", "alpha three"})
        view.EventLog()->AddEvent("2026-12-14 10:00:00", LogLevel::Info, text);
    view.EventLog()->Tick();

    // Setting the text applies the search at once, without a tick.
    view.QuickSearch()->setText("ALPHA");
    // The lower-case model() is the filtered one the view shows; Model() is the log's own and
    // keeps the hidden lines.
    EXPECT_EQ(view.EventLog()->model()->rowCount(), 2) << "case-insensitive";
    EXPECT_EQ(view.ApplyQuickSearch(), 0) << "the same text again changes nothing";
    view.EventLog()->AddEvent("2026-12-14 10:00:01", LogLevel::Info, "alpha four");
    view.EventLog()->Tick();
    EXPECT_EQ(view.EventLog()->model()->rowCount(), 3) << "new lines are filtered too";
    view.QuickSearch()->setText("");
    // Clearing the search brings back all four lines, so filtering had removed none.
    EXPECT_EQ(view.EventLog()->model()->rowCount(), 4);

    // Checked on the log's own model, where an empty result means the lines are gone and not
    // merely filtered out.
    view.ResetPages();
    EXPECT_EQ(view.EventLog()->Model().rowCount(), 0);
}

// True also for a row that is only partly visible, as an overlap with the viewport is enough.
bool RowInView(QAbstractItemView& view, int row)
{
    return view.viewport()->rect().intersects(view.visualRect(view.model()->index(row, 0)));
}

// Lines that arrive while the tab is not shown: a tab never looked at opens at its newest line;
// one the user scrolled up in opens where the user left it.
TEST_F(EventLogTest, TheTabOpensAtTheNewestLineUnlessTheUserScrolledAway)
{
    CStatusView view(StatusViewSources{}, ApplicationServices{}, nullptr);
    view.resize(800, 400);
    view.show();
    CEventLogCtrl& log = *view.EventLog();
    // Adds and ticks in one go, so the lines are in the model even while the tab is hidden.
    auto arrive = [&log](int count) {
        for (int i = 0; i < count; ++i)
            log.AddEvent("2026-12-14 10:00:00", LogLevel::Info, "event " + std::to_string(i));
        log.Tick();
    };
    arrive(2000);
    view.Tabs()->setCurrentIndex(CStatusView::EventLogTab);
    // Lets the pending show and layout events run; before them the row positions would not be
    // final.
    QCoreApplication::processEvents();
    ASSERT_TRUE(log.isVisible());
    EXPECT_TRUE(RowInView(log, 1999));
    EXPECT_FALSE(RowInView(log, 0));

    // Stands for the user scrolling up. The tick after it runs while the tab is still shown,
    // before the other tab covers it.
    log.scrollToTop();
    log.Tick();
    view.Tabs()->setCurrentIndex(CStatusView::IncomingTab);
    arrive(10);
    view.Tabs()->setCurrentIndex(CStatusView::EventLogTab);
    QCoreApplication::processEvents();
    EXPECT_TRUE(RowInView(log, 0));
    // 2000 + 10 lines make 2009 the newest row, and it must not have pulled the view down.
    EXPECT_FALSE(RowInView(log, 2009));
}

// Builds a new collection and saves it over the file the page reads. A second call replaces the
// links, as the three rows after the restore show.
void StoreTrackedLinks(const std::vector<LinkTracker::CLink>& links)
{
    LinkTracker::CLinkCollection collection;
    for (const LinkTracker::CLink& link : links)
        collection.AddLink(link);
    collection.Save(GetLinkTrackerFilePath());
}

// The page the program gives the status view: the stored links, filtered by the quick search,
// edited through its own buttons, and read again after a restore.
TEST(ClickTrackingPageTest, TheTabShowsTheLinksFollowsTheSearchAndReloadsAfterARestore)
{
    StoreTrackedLinks({LinkTracker::CLink("news", "http://example.com/news", 0, 3),
                       LinkTracker::CLink("offer", "http://example.com/offer", 0, 5)});
    ApplicationServices services;
    // This function is what enables the tab; the quick search test passes none and finds the tab
    // disabled.
    services.createClickTrackingPage = &CreateClickTrackingPage;
    auto view = std::make_unique<CStatusView>(StatusViewSources{}, services, nullptr);
    ASSERT_TRUE(view->Tabs()->isTabEnabled(CStatusView::ClickTrackingTab));
    EXPECT_EQ(view->Tabs()->tabText(CStatusView::ClickTrackingTab), "Click-Tracking");
    auto* page =
        dynamic_cast<CTrackingReportCtrl*>(view->Tabs()->widget(CStatusView::ClickTrackingTab));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "clickTracking");
    // The page loads its links in the background. It needs no ticks here, so the wait just runs
    // events.
    ASSERT_TRUE(reporttest::TickUntil([] {}, [page] { return !page->IsLoading(); }));
    ASSERT_EQ(page->Filter()->rowCount(), 2);

    view->QuickSearch()->setText("OFFER");
    ASSERT_EQ(page->Filter()->rowCount(), 1) << "case-insensitive, like the other pages";
    EXPECT_EQ(page->Filter()->index(0, 0).data().toString(), "offer");
    EXPECT_EQ(view->ApplyQuickSearch(), 0) << "the same text again changes nothing";

    // This test has no fixture, so it sets the hook itself and takes it out right after the click
    // that asks.
    SetMessageBoxHook(&reporttest::AnswerBox);
    // Set explicitly, because another test may have left a different answer behind.
    reporttest::BoxAnswer() = IDYES;
    // Row 0 of the filtered list is "offer", which is the second link in the store. Deleting by
    // the visible row number without mapping it back would remove "news" instead.
    page->Report()->SelectRow(0);
    page->findChild<QPushButton*>("delete")->click();
    SetMessageBoxHook(nullptr);
    // Read from the file, so the deletion has to be saved and not just shown.
    LinkTracker::CLinkCollection stored;
    stored.Load(GetLinkTrackerFilePath());
    ASSERT_EQ(stored.GetCount(), 1) << "the filtered row's link was deleted";
    EXPECT_EQ(stored.GetLink(0).GetId(), "news");

    // Written behind the page's back, as a restore would do; the page cannot know of it until it
    // is reset.
    StoreTrackedLinks({LinkTracker::CLink("a", "http://a", 0, 1),
                       LinkTracker::CLink("b", "http://b", 0, 2),
                       LinkTracker::CLink("c", "http://c", 0, 3)});
    // Cleared first, since none of the new links contains "OFFER" and the filter would hide them.
    view->QuickSearch()->setText("");
    view->ResetPages();
    ASSERT_TRUE(reporttest::TickUntil([] {}, [page] { return !page->IsLoading(); }));
    EXPECT_EQ(page->Filter()->rowCount(), 3) << "the restored file was read";

    // A QPointer turns null when its object is destroyed, so it tells whether the page went with
    // the view.
    QPointer<QWidget> watched(page);
    view.reset();
    EXPECT_TRUE(watched.isNull()) << "the tabs owned the page";
}

class EventViewerTest : public testing::Test {
protected:
    // ClearLog asks before it empties the file, so these tests need an answer ready.
    void SetUp() override { SetMessageBoxHook(&reporttest::AnswerBox); }
    void TearDown() override { SetMessageBoxHook(nullptr); }
};

TEST_F(EventViewerTest, ShowAllOfALargeLogKeepsOffsetsOnlyAndAnswersMeanwhile)
{
    const std::string line = FormatLogLine(0, LogLevel::Info, "", std::string(80, 'x'));
    std::size_t lines = 0;
    {
        std::ofstream out(GetLogFilePath(), std::ios::binary | std::ios::trunc);
        // One block of 1000 lines is built once and written again and again, which is cheaper than
        // formatting each line.
        const std::string block = [&] {
            std::string text;
            for (int i = 0; i < 1000; ++i)
                text += line;
            return text;
        }();
        // Stops at the first whole block that reaches 50 MiB, so the number of lines depends on
        // the line's length and is counted along the way.
        for (std::size_t bytes = 0; bytes < 50u * 1024 * 1024; bytes += block.size()) {
            out << block;
            lines += 1000;
        }
        // The two special lines come last, so the checks below find them at lines - 2 and lines -
        // 1.
        out << "a line without a level tag\n" << FormatLogLine(0, LogLevel::Debug, "", "dbg");
        lines += 2;
    }
    CLogDetailsWindow viewer;
    viewer.show();
    bool answered = false;
    // A timer of zero fires only when events are processed. Nothing here runs them between this
    // call and the check, so Refresh has to do it while loading.
    QTimer::singleShot(0, [&answered] { answered = true; });
    viewer.Refresh();
    EXPECT_TRUE(answered) << "events ran while the file loaded";
    QAbstractItemModel* model = viewer.List()->model();
    ASSERT_EQ(std::size_t(model->rowCount()), lines);
    EXPECT_TRUE(RowInView(*viewer.List(), int(lines) - 1)) << "it opens at the newest line";
    EXPECT_EQ(model->index(int(lines) - 2, 0).data().toString(), "") << "no time without a tag";
    EXPECT_EQ(model->index(int(lines) - 2, 1).data().toString(), "a line without a level tag");
    // The line without a tag gets an icon, while the debug line after it has none.
    EXPECT_TRUE(model->index(int(lines) - 2, 0).data(Qt::DecorationRole).isValid());
    EXPECT_EQ(model->index(int(lines) - 1, 1).data().toString(), "dbg") << "Show All shows debug";
    EXPECT_FALSE(model->index(int(lines) - 1, 0).data(Qt::DecorationRole).isValid());
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsSelectable);

    // Showing the window again drops the loaded file; from then on just the lines logged since
    // appear, one in this case.
    viewer.hide();
    viewer.show();
    EXPECT_EQ(model->rowCount(), 0) << "shown again, it starts empty";
    DispatchLogLine(0, FormatLogLine(0, LogLevel::Error, "", "after showing"));
    viewer.Tick();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 1).data().toString(), "after showing");

    // With No the file of more than 50 MiB has to remain; with Yes it has to shrink.
    reporttest::BoxAnswer() = IDNO;
    viewer.ClearLog();
    EXPECT_GT(GetLogFileSize(), 1000) << "No leaves the file";
    reporttest::BoxAnswer() = IDYES;
    viewer.ClearLog();
    // The limit is a small size, not zero, so a short line in the cleared log would still pass.
    EXPECT_LT(GetLogFileSize(), 200);
}

// Log lines quote servers and files: a row of the event viewer shows its line as it reads, and so
// do the tooltip a person hovers over it and the row of the status view's log tab; none loads a
// picture the line names.
TEST_F(EventViewerTest, ALogLineShowsAsItReadsInItsRowAndTooltip)
{
    FifoWatch picture;
    const std::vector<HostileText> hostiles = HostileTexts(picture.Path());
    {
        std::ofstream out(GetLogFilePath(), std::ios::binary | std::ios::trunc);
        // The formatted line brings its own line end, so none is added.
        for (const HostileText& hostile : hostiles)
            out << FormatLogLine(0, LogLevel::Error, "", hostile.text);
    }
    CLogDetailsWindow viewer;
    viewer.resize(800, 400);
    viewer.show();
    viewer.Refresh();
    QAbstractItemView& list = *viewer.List();
    ASSERT_EQ(list.model()->rowCount(), int(hostiles.size()));
    for (int row = 0; row < int(hostiles.size()); ++row) {
        SCOPED_TRACE(hostiles[row].name);
        const QModelIndex message = list.model()->index(row, 1);
        EXPECT_EQ(message.data().toString().toStdString(), hostiles[row].shown);
        // The tooltip is read as HTML and turned back into plain text. Text that was not escaped
        // would lose its tags here, and text escaped twice would show entities.
        QTextDocument tip;
        tip.setHtml(message.data(Qt::ToolTipRole).toString());
        EXPECT_EQ(tip.toPlainText().toStdString(), hostiles[row].shown);
        const QPoint at = list.visualRect(message).center();
        // Sent by hand as Qt would send it after a hover, to make the view really show the
        // tooltip.
        QHelpEvent hover(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &hover);
        viewer.grab();
        // The model's text alone is not enough: one tooltip must have been shown and painted, as
        // painting is when a picture would be fetched.
        EXPECT_EQ(PaintShownToolTips(), 1);
    }

    CEventLogCtrl tab(nullptr);
    tab.resize(800, 400);
    tab.show();
    for (const HostileText& hostile : hostiles)
        tab.AddEvent("2026-12-14 10:00:00", LogLevel::Error, hostile.text);
    tab.Tick();
    ExpectColumnShows(tab.Model(), EventLogModel::Message, hostiles);
    tab.grab();
    // One check at the end covers the viewer's rows, its tooltips and the log tab.
    EXPECT_EQ(picture.Readers(), 0);
}

TEST(LogLineIndexTest, OffsetsCostEightBytesALineAndAppendsFollow)
{
    const std::filesystem::path file = testsupport::MakeScratchFolder("index") / "log.txt";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 10000; ++i)
            out << "line " << i << "\r\n";
        out << "last without end";
    }
    LogLineIndex index;
    ASSERT_TRUE(index.Load(file));
    // 10000 ended lines and the last one without an end.
    EXPECT_EQ(index.Count(), 10001u);
    EXPECT_EQ(index.Line(0), "line 0");
    EXPECT_EQ(index.Line(10000), "last without end");
    // Eight bytes a line with room for a container that has grown to twice its need: 10001 * 16 =
    // 160016 bytes. An index that kept a copy of each text as well would go over this.
    EXPECT_LE(index.OwnedBytes(), 10001u * 8 * 2);
    index.Append("appended\n");
    EXPECT_EQ(index.Line(10001), "appended");
    // An index past the last line gives an empty text.
    EXPECT_EQ(index.Line(10002), "");
    // A failed load also drops the lines of the file loaded before.
    EXPECT_FALSE(index.Load(file.parent_path() / "missing.txt"));
    EXPECT_EQ(index.Count(), 0u);
}

// Log rotation or ": > log.txt" under an open viewer: the lines it indexed read as empty or as
// what the file now holds, and the program goes on.
TEST(LogLineIndexTest, ALogCutShortUnderTheIndexReadsWithoutAFault)
{
    const std::filesystem::path file = testsupport::MakeScratchFolder("cut") / "log.txt";
    {
        // Lines of 55 to 59 bytes make nearly 3 MB, so the later offsets lie far into the file.
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 50000; ++i)
            out << "a line long enough to span several pages of the file " << i << "\n";
    }
    LogLineIndex index;
    ASSERT_TRUE(index.Load(file));
    ASSERT_EQ(index.Count(), 50000u);
    // The index keeps its 50000 offsets while the file has no byte left, so each read now starts
    // at or past the end and has to give an empty text.
    std::filesystem::resize_file(file, 0);
    EXPECT_EQ(index.Line(0), "");
    EXPECT_EQ(index.Line(49999), "");
    {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << "new\n";
    }
    EXPECT_EQ(index.Line(0), "new");
    // The index does not notice the change by itself; the count stays until the file is loaded
    // again.
    EXPECT_EQ(index.Count(), 50000u);
}

} // namespace
