// The action report over real list stores in the test's data folder: the exact
// text and HTML, the quoting of awkward values and the filters.
#include "importexport/ActionsReport.h"

#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace ReportDaemon;
using boost::posix_time::time_from_string;

namespace {

const std::string htmlStart = "<html>\n\t<head>\n\t\t<title>Pursuivo Report</title>\n\t</head>\n"
                              "\t<body>\n\t\t<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\">\n";
const std::string htmlEnd = "\t\t</table>\n\t</body>\n</html>\n";

class ReportTest : public testing::Test {
protected:
    std::filesystem::path folder_ = testsupport::MakeScratchFolder("reports");
    TemplateRepository templates_{folder_ / "messages.db3"};
    DataLayer::CMailingLists lists_{folder_ / "LISTS.CST", false, &templates_, nullptr};
    DataLayer::CMailingList list_ = lists_.GetAt(lists_.Append(true));
    ReportOptions options_;

    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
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

    void SetUp() override
    {
        ReportTest::SetUp();
        Add("ann@example.com", DataLayer::CAction::typeSubscribe, "2024-05-01 10:00:00", "Web form");
        Add("bob@example.com", DataLayer::CAction::typeUnsubscribe, "2024-05-01 11:00:00", "a;b");
        Add("gone@example.com", DataLayer::CAction::typeSend, "2024-05-01 12:00:00", "x");
        list_.GetActions().GetAt(2).Delete();
        Add("ann@example.com", DataLayer::CAction::typeSend, "2024-05-02 08:30:00", "Say \"hi\"");
        Add("c<d>@example.com", DataLayer::CAction::typeManualAdd, "2024-05-03 00:00:00", "");
        Add("ann@example.com", DataLayer::CAction::typeManualRemove, "2024-05-04 12:00:00",
            "line\r\nbreak");
    }

    void Add(const std::string& email, int type, const std::string& time, const std::string& source)
    {
        DataLayer::CActions log = list_.GetActions();
        DataLayer::CAction action = log.GetAt(log.Append(true));
        action.SetEmail(email);
        action.SetType(type);
        action.SetTime((time_from_string(time) - boost::posix_time::ptime({1970, 1, 1}))
                           .total_seconds());
        action.SetSource(source);
    }

    std::string Lines(const std::vector<int>& indexes) const
    {
        std::string text;
        for (int index : indexes)
            text += lines_[static_cast<std::size_t>(index)];
        return text;
    }
};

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

TEST_F(ActionsReportTest, FiltersSelectExactlyOrBySearch)
{
    enum Field { email, source, type };
    struct Case {
        Field field;
        const char* text;
        bool regex;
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

TEST_F(ActionsReportTest, BadExpressionStopsTheReportBeforeAnythingIsWritten)
{
    CActionsHtmlReport report(list_.GetActions());
    report.SetTypeFilter("[Sub", true);
    std::filesystem::path path = folder_ / "REPORT.HTML";
    try {
        report.SaveToFile(path, options_);
        FAIL() << "no error";
    } catch (const CZqkException& error) {
        const std::string start = "Invalid regular expression \"[Sub\": ";
        EXPECT_EQ(error.GetMessage().substr(0, start.size()), start);
        EXPECT_GT(error.GetMessage().size(), start.size());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
