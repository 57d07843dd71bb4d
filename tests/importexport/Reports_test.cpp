// The action and subscriber reports over real list stores in the test's data folder: the exact
// text and HTML, the quoting of awkward values, the filters and the sort orders.
#include "importexport/ActionsReport.h"
#include "importexport/MemberReport.h"
#include "importexport/ReportViewer.h"
#include "ReportListFixture.h"

#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "fupdaemon/FollowUpStatus.h"
#include "support/TestSupport.h"
#include "utility/files/TempFolder.h"
#include "utility/runtime/ZqkException.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace ReportDaemon;
using boost::posix_time::time_from_string;

namespace {

// Both HTML tests compare the whole page with this text, the expected rows and htmlEnd, so a
// change to the page's frame is made here once. The heading row is not part of it, since each
// report has columns of its own.
const std::string htmlStart = "<html>\n\t<head>\n\t\t<title>Pursuivo Report</title>\n\t</head>\n"
                              "\t<body>\n\t\t<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\">\n";
const std::string htmlEnd = "\t\t</table>\n\t</body>\n</html>\n";

class ReportTest : public ReportListFixture {
protected:
    // The action tests leave the sort key at its default; the subscriber tests set it themselves.
    ReportOptions options_;

    void SetUp() override
    {
        // Must run first in each derived SetUp: it puts the process in UTC, and the expected times
        // below are UTC.
        ReportListFixture::SetUp();
        // Seconds are left out, so an action stored at 10:00:00 is expected as "2024-05-01 10:00".
        options_.timeFormat = "%Y-%m-%d %H:%M";
    }
};

// ---- action report ----

class ActionsReportTest : public ReportTest {
protected:
    // One text line per action below, deleted one aside.
    std::vector<std::string> lines_ = {
        "ann@example.com;Subscribe;2024-05-01 10:00;Web form\n",
        "bob@example.com;Unsubscribe;2024-05-01 11:00;\"a;b\"\n",
        "ann@example.com;Send;2024-05-02 08:30;\"Say \"\"hi\"\"\"\n",
        "c<d>@example.com;Manual Add;2024-05-03 00:00;\"\"\n",
        "ann@example.com;Manual Remove;2024-05-04 12:00;\"line\r\nbreak\"\n",
    };

    // Fills the log in the order of lines_, with one extra entry at log position 2 that is then
    // deleted. From there on the two counts differ by one: log position 3 is lines_[2].
    void SetUp() override
    {
        ReportTest::SetUp();
        Add("ann@example.com", DataLayer::CAction::typeSubscribe, "2024-05-01 10:00:00", "Web form");
        Add("bob@example.com", DataLayer::CAction::typeUnsubscribe, "2024-05-01 11:00:00", "a;b");
        Add("gone@example.com", DataLayer::CAction::typeSend, "2024-05-01 12:00:00", "x");
        list_.GetActions().GetAt(2).Delete();
        Add("ann@example.com", DataLayer::CAction::typeSend, "2024-05-02 08:30:00", "Say \"hi\"");
        // An address with angle brackets and an empty source: the text report writes the empty
        // value as a pair of quotes, the page as an empty cell.
        Add("c<d>@example.com", DataLayer::CAction::typeManualAdd, "2024-05-03 00:00:00", "");
        Add("ann@example.com", DataLayer::CAction::typeManualRemove, "2024-05-04 12:00:00",
            "line\r\nbreak");
    }

    // The log and action objects are local, yet what is set through them is read back by the tests
    // from a new list_.GetActions(), so they work on the list's own log and nothing has to be
    // handed back.
    void Add(const std::string& email, int type, const std::string& time, const std::string& source)
    {
        DataLayer::CActions log = list_.GetActions();
        DataLayer::CAction action = log.GetAt(log.Append(true));
        action.SetEmail(email);
        action.SetType(type);
        // Turns the readable time into seconds since 1970, taking it as UTC: "2024-05-01 10:00:00"
        // becomes 1714557600. The report formats it as local time, which reads the same only
        // because SetUp chose UTC.
        action.SetTime((time_from_string(time) - boost::posix_time::ptime({1970, 1, 1}))
                           .total_seconds());
        action.SetSource(source);
    }

    // Joins the expected lines at these zero-based positions of lines_, in the order given. Each
    // line brings its own line end, and no positions give an empty text, which is what a filter
    // without a match must produce.
    std::string Lines(const std::vector<int>& indexes) const
    {
        std::string text;
        for (int index : indexes)
            text += lines_[static_cast<std::size_t>(index)];
        return text;
    }
};

// The same five actions go through both writers. In the text, a separator, a quote, a line break
// or an empty value makes the field quoted, and inner quotes are doubled: Say "hi" becomes "Say
// ""hi""". The page uses entities instead and leaves the semicolon and the line break as they are.
TEST_F(ActionsReportTest, TextAndHtmlListEveryLiveActionInLogOrder)
{
    std::string text;
    CActionsTextReport(list_.GetActions()).Generate(text, options_);
    EXPECT_EQ(text, Lines({0, 1, 2, 3, 4}));

    std::string html;
    CActionsHtmlReport(list_.GetActions()).Generate(html, options_);
    EXPECT_EQ(html,
              htmlStart +
                  "\t\t\t<tr><td><b>Email</b></td><td><b>Type</b></td><td><b>Date/Time</b></td>"
                  "<td><b>Source Hint</b></td></tr>\n"
                  "\t\t\t<tr><td>ann@example.com</td><td>Subscribe</td><td>2024-05-01 10:00</td>"
                  "<td>Web form</td></tr>\n"
                  "\t\t\t<tr><td>bob@example.com</td><td>Unsubscribe</td><td>2024-05-01 11:00</td>"
                  "<td>a;b</td></tr>\n"
                  "\t\t\t<tr><td>ann@example.com</td><td>Send</td><td>2024-05-02 08:30</td>"
                  "<td>Say &quot;hi&quot;</td></tr>\n"
                  "\t\t\t<tr><td>c&lt;d&gt;@example.com</td><td>Manual Add</td>"
                  "<td>2024-05-03 00:00</td><td></td></tr>\n"
                  "\t\t\t<tr><td>ann@example.com</td><td>Manual Remove</td>"
                  "<td>2024-05-04 12:00</td><td>line\r\nbreak</td></tr>\n" +
                  htmlEnd);
}

// A plain filter must equal the whole value, case included; a regular expression need only be
// found somewhere in it.
TEST_F(ActionsReportTest, FiltersSelectExactlyOrBySearch)
{
    enum Field { email, source, type };
    struct Case {
        Field field;
        const char* text;
        bool regex;
        // Positions in lines_, not in the log, which also holds the deleted entry.
        std::vector<int> lines;
    };
    const Case cases[] = {
        {type, "Send", false, {2}},
        {type, "send", false, {}},
        {type, "ubscribe", true, {0, 1}},
        {type, "ubscribe", false, {}},
        {email, "ann@example.com", false, {0, 2, 4}},
        {email, "ann@example", false, {}},
        {email, "^[bc]", true, {1, 3}},
        {source, "a;b", false, {1}},
        {source, "^$", true, {3}},
        {source, "", true, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.regex ? " (regex)" : ""));
        // A new report for each case, so that no filter of an earlier case is still set.
        CActionsTextReport report(list_.GetActions());
        if (c.field == email)
            report.SetEmailFilter(c.text, c.regex);
        else if (c.field == source)
            report.SetSourceFilter(c.text, c.regex);
        else
            report.SetTypeFilter(c.text, c.regex);
        std::string text;
        report.Generate(text, options_);
        EXPECT_EQ(text, Lines(c.lines));
    }
}

// The filter is set outside the try block, so setting it must not throw: the expression is
// expected to be refused only when the report is made.
TEST_F(ActionsReportTest, BadExpressionStopsTheReportBeforeAnythingIsWritten)
{
    CActionsHtmlReport report(list_.GetActions());
    report.SetTypeFilter("[Sub", true);
    std::filesystem::path path = folder_ / "REPORT.HTML";
    try {
        report.SaveToFile(path, options_);
        FAIL() << "no error";
    } catch (const CZqkException& error) {
        // Only the start of the message is fixed. What follows the colon explains the error and is
        // merely required not to be empty.
        const std::string start = "Invalid regular expression \"[Sub\": ";
        EXPECT_EQ(error.GetMessage().substr(0, start.size()), start);
        EXPECT_GT(error.GetMessage().size(), start.size());
    }
    // The refusal must come without leaving even an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

// ---- subscriber report ----

class MemberReportTest : public ReportTest {
protected:
    // Stores two follow-ups and four members, each in a different state of progress. The tests
    // refer to the members by the numbers 1 to 4 in the comments below, which is the order of
    // insertion.
    void SetUp() override
    {
        ReportTest::SetUp();
        std::vector<DataLayer::CFollowUpInMem> followUps(2);
        followUps[0].name = "Welcome";
        followUps[1].name = "Reminder";
        followUps[1].delay = 1440;
        // Stored before any member is made, because mia's record refers to the first follow-up by
        // its key.
        DataLayer::SaveFollowUpsInMem(followUps, list_.GetFollowUps());

        // 1: sent the first follow-up, due for the second a day later.
        MemberDaemon::MemberRecord mia = NewMember("mia@example.com", "Ann", "Lee");
        mia.SetLastSentFollowUpId(followUps[0].key);
        mia.SetLastSentFollowUpAt(time_from_string("2024-05-01 10:00:00"));
        mia.SetCurrentFollowUpId(followUps[0].key);
        mia.SetCurrentFollowUpAt(time_from_string("2024-05-01 10:00:00"));
        // With the current follow-up marked as sent, the next one is Reminder. Its delay of 1440
        // minutes counts from 2024-05-01 10:00, which gives the expected 2024-05-02 10:00.
        mia.SetCurrentFollowUpStatus(static_cast<std::int32_t>(FupDaemon::FollowUpStatus::Sent));
        Insert(mia);
        // 2: stopped, never sent anything; a name that needs quoting and entities, and ends in
        // a direction override that the text keeps and the page names.
        MemberDaemon::MemberRecord bob =
            NewMember("Bob@example.com", "Bo\"b", "A, <&>\xE2\x80\xAE");
        // Stopping is what empties the "next" columns: bob is expected with (none) there, while cy
        // and al, who have not been sent anything either, get Welcome.
        bob.SetFollowUpStopped(true);
        Insert(bob);
        // 3 and 4: not started, so the first follow-up is next (a tie when sorting by it).
        MemberDaemon::MemberRecord cy = NewMember("cy@example.com", "", "");
        // Welcome keeps its default delay, and the report is expected to show it due at this very
        // time.
        cy.SetSubscribedAt(time_from_string("2024-05-03 09:00:00"));
        Insert(cy);
        MemberDaemon::MemberRecord al = NewMember("al@example.com", "Di\r\nDo", "");
        al.SetSubscribedAt(time_from_string("2024-05-04 09:00:00"));
        Insert(al);
    }

    // Builds the record in memory only; it reaches the list, and gets its id, through Insert.
    MemberDaemon::MemberRecord NewMember(const std::string& email, const std::string& first,
                                         const std::string& last)
    {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        member.SetFirstName(first);
        member.SetLastName(last);
        return member;
    }

    // Takes a reference that is not const because the id is read from the same record after the
    // store has inserted it. Ids are collected in insertion order, which Ids relies on.
    void Insert(MemberDaemon::MemberRecord& member)
    {
        list_.GetMembers().Insert(member);
        ids_.push_back(member.GetId());
    }

    // Turns member numbers, counted from 1, into stored ids: Ids({2, 4}) gives ids_[1] and
    // ids_[3]. The tests thus need not assume which ids the store hands out.
    std::vector<std::int32_t> Ids(const std::vector<int>& members) const
    {
        std::vector<std::int32_t> ids;
        for (int member : members)
            ids.push_back(ids_[static_cast<std::size_t>(member - 1)]);
        return ids;
    }

    // Member number n is at position n - 1.
    std::vector<std::int32_t> ids_;
};

// Each key is checked on the list of ids alone, without making a report. Key 7 is expected to fall
// back to id order, as key 0 gives.
TEST_F(MemberReportTest, SortKeysOrderByteWiseWithTiesByAscendingId)
{
    struct Case {
        unsigned key;
        std::vector<int> members;
    };
    // The orders follow from byte values: "B" (0x42) comes before "a" (0x61), and "(" (0x28)
    // before any letter, so "(none)" leads the named follow-ups.
    const Case cases[] = {
        {0, {1, 2, 3, 4}}, // by id
        {1, {2, 4, 3, 1}}, // "Bob@" before "al@": case-sensitive bytes
        {2, {3, 1, 2, 4}}, // the empty name first
        {3, {2, 3, 4, 1}}, // "(none)" ties keep id order
        {4, {2, 1, 3, 4}}, // "(none)" before letters; "Welcome" tie by id
        {7, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        options_.sortKey = c.key;
        EXPECT_EQ(CMemberTextReport(list_).GetOrderedIds(options_), Ids(c.members));
    }
}

// Sort key 4 puts bob first, then mia, cy and al. First and last name are joined by a blank only
// when both exist: "Di\r\nDo" gets no trailing blank, and cy's missing names give an empty field.
TEST_F(MemberReportTest, TextAndHtmlShowFollowUpProgressWithNoneForWhatIsMissing)
{
    options_.sortKey = 4;
    std::string text;
    CMemberTextReport(list_).Generate(text, options_);
    // The bytes E2 80 AE are U+202E in UTF-8. They stay raw in the text, where the page below
    // shows the visible name <U+202E>. Unlike the page, the text has no heading row.
    EXPECT_EQ(text, "Bob@example.com;\"Bo\"\"b A, <&>\xE2\x80\xAE\";(none);(none);(none);(none)\n"
                    "mia@example.com;Ann Lee;Welcome;2024-05-01 10:00;Reminder;2024-05-02 10:00\n"
                    "cy@example.com;\"\";(none);(none);Welcome;2024-05-03 09:00\n"
                    "al@example.com;\"Di\r\nDo\";(none);(none);Welcome;2024-05-04 09:00\n");

    std::string html;
    CMemberHtmlReport(list_).Generate(html, options_);
    EXPECT_EQ(html,
              htmlStart +
                  "\t\t\t<tr><td><b>Email</b></td><td><b>Name</b></td><td><b>Last Follow-up</b>"
                  "</td><td><b>Date/Time</b></td><td><b>Next Follow-up</b></td>"
                  "<td><b>Date/Time</b></td></tr>\n"
                  "\t\t\t<tr><td>Bob@example.com</td>"
                  "<td>Bo&quot;b A, &lt;&amp;&gt;&lt;U+202E&gt;</td>"
                  "<td>(none)</td><td>(none)</td><td>(none)</td><td>(none)</td></tr>\n"
                  "\t\t\t<tr><td>mia@example.com</td><td>Ann Lee</td><td>Welcome</td>"
                  "<td>2024-05-01 10:00</td><td>Reminder</td><td>2024-05-02 10:00</td></tr>\n"
                  "\t\t\t<tr><td>cy@example.com</td><td></td><td>(none)</td><td>(none)</td>"
                  "<td>Welcome</td><td>2024-05-03 09:00</td></tr>\n"
                  "\t\t\t<tr><td>al@example.com</td><td>Di\r\nDo</td><td>(none)</td>"
                  "<td>(none)</td><td>Welcome</td><td>2024-05-04 09:00</td></tr>\n" +
                  htmlEnd);
}

// Built on ReportTest rather than MemberReportTest, whose SetUp would add members.
TEST_F(ReportTest, SubscriberReportOfAnEmptyListIsHeaderAndFooterOnly)
{
    // Starts with content to prove that Generate replaces the string instead of adding to it.
    std::string text = "x";
    CMemberTextReport(list_).Generate(text, options_);
    EXPECT_EQ(text, "");
    std::string html;
    CMemberHtmlReport(list_).Generate(html, options_);
    EXPECT_EQ(html.substr(0, htmlStart.size()), htmlStart);
    EXPECT_EQ(html.substr(html.size() - htmlEnd.size()), htmlEnd);
    // The heading row's own "<tr><td>" starts three tabs after htmlStart. Searching from 10
    // characters on passes it, so any hit would be a member's row.
    EXPECT_EQ(html.find("<tr><td>", htmlStart.size() + 10), std::string::npos);
}

} // namespace

// ---- showing a report ----

TEST_F(ActionsReportTest, ShowKeepsTheHtmlInTheTemporaryFolderForTheViewer)
{
    const std::filesystem::path reports = GetTempFolder() / "Reports";
    std::filesystem::create_directories(reports);
    const std::filesystem::path earlier = reports / "1.html";
    testsupport::WriteFileBytes(earlier, "left by an earlier run");
    // Dated back before the first Show. The successful Show below must remove this file yet keep
    // the one it has just written.
    std::filesystem::last_write_time(earlier, std::filesystem::file_time_type::clock::now() -
                                                  std::chrono::hours(1));

    std::vector<std::filesystem::path> opened;
    bool viewerStarts = true;
    // Replaces the real viewer. It notes each file it is asked to open, even when it reports
    // failure, and reads viewerStarts at the time of the call, so the test can switch the outcome
    // later.
    SetReportOpener([&](const std::filesystem::path& file, QWidget*) {
        opened.push_back(file);
        return viewerStarts;
    });
    int window = 0; // stands for the parent window, which the report only hands on
    // The opener above ignores this argument, so the pointer needs only to be non-null, and no Qt
    // widget has to be created.
    QWidget* parent = reinterpret_cast<QWidget*>(&window);

    // A text report, or a page without a parent window, must be refused before the opener is
    // called.
    EXPECT_FALSE(CActionsTextReport(list_.GetActions()).Show(options_, parent));
    EXPECT_FALSE(CActionsHtmlReport(list_.GetActions()).Show(options_, nullptr));
    EXPECT_TRUE(opened.empty());

    // Stops the test on failure, because opened[0] is read next.
    ASSERT_TRUE(CActionsHtmlReport(list_.GetActions()).Show(options_, parent));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].parent_path(), reports);
    EXPECT_EQ(opened[0].extension(), ".html");
    const std::filesystem::path saved = folder_ / "saved.html";
    CActionsHtmlReport(list_.GetActions()).SaveToFile(saved, options_);
    // Still there for a slow browser, as an export would write it.
    EXPECT_EQ(testsupport::ReadFileBytes(opened[0]), testsupport::ReadFileBytes(saved));
    EXPECT_FALSE(std::filesystem::exists(earlier));

    viewerStarts = false;
    // The opener is still called, hence the second entry, but its failure becomes Show's result
    // and the file written for it is removed.
    EXPECT_FALSE(CActionsHtmlReport(list_.GetActions()).Show(options_, parent));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(opened[1]));
    // The lambda refers to local variables of this test, so it must not stay installed after they
    // are gone.
    SetReportOpener(nullptr);
}

TEST(ReportExport, HtmlIsChosenByTheExtensionInAnyCase)
{
    // Only the last extension counts: "html" is a name without one, and "report.html.txt" ends in
    // another.
    const std::pair<const char*, bool> cases[] = {{"REPORT.HTML", true}, {"report.htm", true},
                                                  {"report.Html", true}, {"report.csv", false},
                                                  {"html", false},       {"report.html.txt", false}};
    for (const auto& [path, html] : cases)
        EXPECT_EQ(IsHtmlReportPath(path), html) << path;
}
