// The Reports page over a real list in a data folder of its own, with the options dialogs and the
// file chooser replaced by the test: which reports a list offers, which writer an export uses,
// that a cancelled or failed report writes nothing, and that a long log is written on a worker.
#include "ListPageFixture.h"

#include "../controls/WidgetTesting.h"

#include "datalayer/CAction.h"
#include "importexport/ReportViewer.h"
#include "lists/CListStatsProp.h"
#include "utility/process/WaitProgress.h"
#include "ThreadNotingWaitView.h"

#include <thread>

#include <QPushButton>

namespace {

// A test fills a list, makes the page with MakePage and presses its buttons. The replaced dialogs
// read this object's fields at the moment they are called, so confirm, the filter and exportPath
// can change between two clicks on the same page. They hold `this`, so the page must not outlive
// the test object.
class ListReportsPageTest : public ListPageFixture {
protected:
    std::unique_ptr<CListStatsProp> MakePage(const DataLayer::CMailingList& list)
    {
        ListReportDialogs dialogs;
        dialogs.sentMessagesOptions = [this](DataLayer::IActionReportFilters& report,
                                             bool isMailingList, QWidget*) {
            // The flag is the page's own view of the list: false for an autoresponder, true for a
            // mailing list.
            asked.push_back(isMailingList ? "sent messages of a list" : "sent replies");
            // The filter is set even when the answer is a cancel, so the return value alone must
            // stop the report.
            report.SetEmailFilter(emailFilter, regexFilter);
            return confirm;
        };
        dialogs.requestsOptions = [this](DataLayer::IActionReportFilters& report, QWidget*) {
            asked.push_back("requests");
            report.SetEmailFilter(emailFilter, regexFilter);
            return confirm;
        };
        dialogs.subscriberOrder = [this](unsigned& sortKey, QWidget*) {
            asked.push_back("order");
            sortKey = 1; // by e-mail address
            return confirm;
        };
        // An empty path stands for a chooser closed without a choice.
        dialogs.chooseExportFile = [this](QWidget*) { return exportPath; };
        auto page = std::make_unique<CListStatsProp>(list, false, dialogs);
        // The page is not shown here, so this call must come before buttons are looked up; a check
        // that a button is absent would prove nothing on a page not yet built.
        page->EnsureBuilt();
        return page;
    }

    static void AddAction(const DataLayer::CMailingList& list, const std::string& email, int type)
    {
        DataLayer::CActions log = list.GetActions();
        // Append gives the new record's position, and the setters then write through to that
        // record in the log.
        DataLayer::CAction action = log.GetAt(log.Append(true));
        action.SetEmail(email);
        action.SetType(type);
        action.SetTime(1700000000);
    }

    // Sets the path before the click because the chooser reads it during the click. Use a new file
    // name for each call in a test: a file left by an earlier export would be read as the result
    // of this one.
    std::string Export(CListStatsProp& page, const char* button, const std::string& name)
    {
        exportPath = (registry_.folder / name).string();
        Child<QPushButton>(page, button)->click();
        return std::filesystem::exists(exportPath) ? testsupport::ReadFileBytes(exportPath)
                                                   : "(no file)";
    }

    // One entry for each options dialog, in the order they were asked; the file chooser adds none.
    std::vector<std::string> asked;
    bool confirm = true;
    // Empty lets all records through, as the exports that leave it alone show.
    std::string emailFilter;
    bool regexFilter = false;
    std::string exportPath;
};

TEST_F(ListReportsPageTest, AnAutoresponderOffersTheSentMessagesReportOnly)
{
    DataLayer::CMailingList list = NewList("Replies");
    list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindAutoresponder);
    AddAction(list, "ann@example.test", DataLayer::CAction::typeSend);
    auto page = MakePage(list);
    for (const char* name : {"viewRequests", "exportRequests", "viewSubscribers",
                             "exportSubscribers"})
        EXPECT_EQ(page->findChild<QPushButton*>(name), nullptr) << name;
    // "(no file)" doesn't contain the address either, so this also fails when nothing was written.
    EXPECT_NE(Export(*page, "exportSentMessages", "sent.csv").find("ann@example.test"),
              std::string::npos);
    EXPECT_EQ(asked, std::vector<std::string>{"sent replies"});
    EXPECT_FALSE(page->IsModified());
}

TEST_F(ListReportsPageTest, AnExportIsHtmlForAnHtmlExtensionInAnyCaseAndTextOtherwise)
{
    DataLayer::CMailingList list = NewList("News");
    AddAction(list, "ann@example.test", DataLayer::CAction::typeSubscribe);
    // Added in reverse order of address, so bob before zed in the export comes from the sort key
    // and not from the order of adding.
    AddMember(list, "zed@example.test");
    AddMember(list, "bob@example.test");
    auto page = MakePage(list);
    const struct {
        const char* button;
        const char* file;
        bool html;
    } cases[] = {{"exportRequests", "requests.csv", false},
                 {"exportRequests", "REQUESTS.HTML", true},
                 {"exportSentMessages", "sent.htm", true},
                 {"exportSubscribers", "members.txt", false},
                 {"exportSubscribers", "members.Html", true}};
    for (const auto& c : cases) {
        const std::string written = Export(*page, c.button, c.file);
        // rfind from position 0 finds the tag just at the very start. A text case would accept
        // "(no file)" here, and the address checks below catch that.
        EXPECT_EQ(written.rfind("<html", 0) == 0, c.html) << c.file << ": " << written;
        if (c.button == std::string("exportSubscribers")) {
            // If neither address is there, both finds give npos, and npos < npos is false, so a
            // missing report fails too.
            EXPECT_LT(written.find("bob@example.test"), written.find("zed@example.test"))
                << "the order the dialog chose";
        } else if (c.button == std::string("exportRequests")) {
            // The one action is a subscription, so it belongs to the requests report; for sent
            // messages just the format is checked.
            EXPECT_NE(written.find("ann@example.test"), std::string::npos) << c.file;
        }
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"requests", "requests", "sent messages of a list",
                                               "order", "order"}));
}

TEST_F(ListReportsPageTest, ACancelledOrFailedReportWritesNothing)
{
    DataLayer::CMailingList list = NewList("News");
    AddAction(list, "ann@example.test", DataLayer::CAction::typeSubscribe);
    auto page = MakePage(list);

    confirm = false;
    EXPECT_EQ(Export(*page, "exportRequests", "cancelled.csv"), "(no file)");
    // Clicked directly, since Export would fill the path again.
    exportPath.clear();
    Child<QPushButton>(*page, "exportSubscribers")->click();
    // The single entry is from the cancelled export above. "order" is absent because the file is
    // chosen before the options are asked.
    EXPECT_EQ(asked, std::vector<std::string>{"requests"}) << "no file chosen, no options asked";

    confirm = true;
    // An unclosed group: the options are confirmed, so the report starts and then fails on the
    // expression.
    emailFilter = "(";
    regexFilter = true;
    EXPECT_EQ(Export(*page, "exportRequests", "failed.csv"), "(no file)");
    ASSERT_EQ(MessageBoxScript::asked.size(), 1u);
    EXPECT_NE(MessageBoxScript::asked[0].find("Invalid regular expression \"(\""),
              std::string::npos)
        << MessageBoxScript::asked[0];
    EXPECT_EQ(GetWaitProgressState().depth, 0) << "the wait step ends with the failure";
}

TEST_F(ListReportsPageTest, ViewShowsTheHtmlReportWhileTheWaitWindowSaysSo)
{
    DataLayer::CMailingList list = NewList("News");
    AddAction(list, "ann@example.test", DataLayer::CAction::typeSend);
    auto page = MakePage(list);
    std::vector<std::string> shown;
    std::string progress;
    // The file and the progress are read inside the call, because the wait step is open just then
    // and the file need not outlast it. The lambda refers to locals of this test.
    ReportDaemon::SetReportOpener([&](const std::filesystem::path& file, QWidget*) {
        shown.push_back(testsupport::ReadFileBytes(file));
        const WaitProgressState state = GetWaitProgressState();
        progress = state.lines.empty() ? "" : state.lines.front().text;
        return true;
    });
    confirm = false;
    Child<QPushButton>(*page, "viewSentMessages")->click();
    EXPECT_TRUE(shown.empty());
    confirm = true;
    Child<QPushButton>(*page, "viewSentMessages")->click();
    // Removed before the ASSERT, which can leave the test early and would keep an opener pointing
    // at dead locals.
    ReportDaemon::SetReportOpener(nullptr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("<html", 0), 0u);
    EXPECT_NE(shown[0].find("ann@example.test"), std::string::npos);
    EXPECT_EQ(progress, "Preparing the report");
}

// A report of a log of many pieces is written on a worker (its "Generating" step comes from a
// thread other than the GUI's) and lists every live record once, in log order.
TEST_F(ListReportsPageTest, ALongLogIsWrittenOnAWorkerWithEveryRecord)
{
    DataLayer::CMailingList list = NewList("Long");
    std::vector<DataLayer::ActionEntry> entries;
    // i / 7 gives seven neighbours the same time (7 to 13 all get 1700000001), so sorting by time
    // alone would not fix their order.
    for (int i = 0; i < 10000; ++i)
        entries.push_back({"reader" + std::to_string(i) + "@example.test", 1700000000 + i / 7,
                           i % 3 ? "Broadcast" : "Follow-up: welcome",
                           DataLayer::CAction::typeSend});
    // 0xFC is "ü" in the Windows code page. The literal is split because "d" and "e" are hex
    // digits and would be taken into the escape.
    entries[5000].email = "r\xFC" "der@example.test"; // as the Windows program wrote it
    DataLayer::CActions log = list.GetActions();
    log.AppendWholeMany(entries);
    // Deletes 9, 19, ... 9999, which is 1000 records and leaves 9000. The loop relies on a deleted
    // record keeping its position, so that later indexes don't shift.
    for (int i = 9; i < 10000; i += 10)
        log.GetAt(i).Delete();
    auto page = MakePage(list);
    InstalledThreadNotingWaitView wait;

    const std::string html = Export(*page, "exportSentMessages", "sent.html");
    std::vector<std::string> readers;
    // Takes the first cell of each row: 8 is the length of "<tr><td>", and the text runs to the
    // next "<".
    for (std::size_t at = html.find("<tr><td>"); at != std::string::npos;
         at = html.find("<tr><td>", at + 1))
        readers.push_back(html.substr(at + 8, html.find('<', at + 8) - at - 8));
    // Erasing begin() of an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(readers.empty());
    readers.erase(readers.begin()); // the heading row
    ASSERT_EQ(readers.size(), 9000u);
    // i counts the log and row the live records: i = 8 is row 8, 9 is skipped, and i = 10 is row
    // 9.
    for (int i = 0, row = 0; i < 10000; ++i) {
        if (i % 10 != 9) {
            // Record 5000 survives the deletion, and its byte 0xFC must come out as the UTF-8 pair
            // C3 BC.
            ASSERT_EQ(readers[static_cast<std::size_t>(row++)],
                      i == 5000 ? "r\xC3\xBC" "der@example.test"
                                : "reader" + std::to_string(i) + "@example.test");
        }
    }
    // One id means a single worker wrote the whole report; the ASSERT also guards the dereference
    // below.
    const std::set<std::thread::id> generating = wait.view->ThreadsOf("line Generating");
    ASSERT_EQ(generating.size(), 1u);
    EXPECT_NE(*generating.begin(), std::this_thread::get_id());
    EXPECT_EQ(wait.view->ThreadsOf("line Creating the report"),
              std::set<std::thread::id>{std::this_thread::get_id()});
}

} // namespace
