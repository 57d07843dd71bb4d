// The subscriber report's exact output pinned as it was written before it became a stream: a
// list with a custom field, names and addresses that need quoting and HTML entities, bytes above
// 127, and a second list in the same file whose members must not appear. Every sort key, both
// writers, through the file that an export writes.
#include "importexport/MemberReport.h"
#include "ReportListFixture.h"

#include "datalayer/CFollowUp.h"
#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "fupdaemon/FollowUpStatus.h"
#include "support/TestSupport.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace ReportDaemon;
using boost::posix_time::time_from_string;

namespace {

// Fills the fixture's list with three follow-ups, a custom field and six members, and a second
// list with one member. The order of the Add calls is part of the test data: the row tables and
// the sort cases refer to members by that position, from 1 for zoe to 6 for dup.
class ReportGoldenTest : public ReportListFixture {
protected:
    DataLayer::CMailingList other_ = lists_.GetAt(lists_.Append(true));
    std::vector<DataLayer::CFollowUpInMem> followUps_ = std::vector<DataLayer::CFollowUpInMem>(3);

    void SetUp() override
    {
        ReportListFixture::SetUp();
        followUps_[0].name = "Welcome";
        followUps_[1].name = "B&B <tips>";
        // Delays are in minutes: a first follow-up sent at 10:00 makes the next one due at 11:00
        // in the expected rows.
        followUps_[1].delay = 60;
        followUps_[2].name = "Zum Schlu\xc3\x9f";
        followUps_[2].delay = 2880;
        // Comes before the members are added, because their records take over the keys held in
        // followUps_.
        DataLayer::SaveFollowUpsInMem(followUps_, list_.GetFollowUps());
        list_.GetMembers().AddCustomField("City");

        Add("zoe@example.com", "Zo\xc3\xab", "", "Wien", [](auto&) {});
        Add("Amy@example.com", "Amy \"A\"", "O'Neil; Jr", "<b>&", [this](auto& m) {
            SentFirst(m, "2024-05-01 10:00:00");
        });
        // A stopped member has no next follow-up, so with nothing sent either, all four follow-up
        // columns read (none).
        Add("bob@example.com", "", "", "", [](auto& m) { m.SetFollowUpStopped(true); });
        // Here the second follow-up is already queued, whereas for the member with the capital A
        // the first is still the current one. Both must show the same next follow-up, due 60
        // minutes after the last one sent: 11:30 gives 12:30.
        Add("amy@example.com", "Amy", "Zed", "Paris", [this](auto& m) {
            SentFirst(m, "2024-05-02 11:30:00");
            m.SetCurrentFollowUpId(followUps_[1].key);
            m.SetCurrentFollowUpStatus(static_cast<std::int32_t>(FupDaemon::FollowUpStatus::Queued));
        });
        Add("\xc3\xa9mile@example.com", "\xc3\x89mile", "<>", "", [](auto&) {});
        // Has the same full name as member 4, which gives the sort by name a tie to settle.
        Add("dup@example.com", "Amy", "Zed", "", [](auto&) {});

        // Goes into the second list only; a report that took in other lists would gain a row that
        // no expected text contains.
        MemberDaemon::MemberRecord stranger;
        stranger.SetEmail("aaa@other.example");
        other_.GetMembers().Insert(stranger);
    }

    // The change is applied before Insert, so it is part of the stored record. The common
    // subscription time shows up in the report as the due time of Welcome for members who have
    // been sent nothing and are not stopped.
    template <typename Change>
    void Add(const std::string& email, const std::string& first, const std::string& last,
             const std::string& city, Change change)
    {
        MemberDaemon::MemberRecord member;
        member.SetEmail(email);
        member.SetFirstName(first);
        member.SetLastName(last);
        member.SetCustomField("City", city);
        member.SetSubscribedAt(time_from_string("2024-04-30 08:00:00"));
        change(member);
        list_.GetMembers().Insert(member);
    }

    // Marks the first follow-up as both the last sent and the current one, with status Sent, so
    // the report has to look one step further to name the next.
    void SentFirst(MemberDaemon::MemberRecord& member, const std::string& at)
    {
        member.SetLastSentFollowUpId(followUps_[0].key);
        member.SetLastSentFollowUpAt(time_from_string(at));
        member.SetCurrentFollowUpId(followUps_[0].key);
        member.SetCurrentFollowUpAt(time_from_string(at));
        member.SetCurrentFollowUpStatus(static_cast<std::int32_t>(FupDaemon::FollowUpStatus::Sent));
    }

    // Repeated exports under one name replace the same file, so each sort case also writes over an
    // earlier report. The bytes are read back unconverted, which keeps the CR LF visible to the
    // comparison.
    std::string Export(CMemberReport&& report, unsigned sortKey, const char* name)
    {
        ReportOptions options;
        options.timeFormat = "%Y-%m-%d %H:%M";
        options.sortKey = sortKey;
        const std::filesystem::path path = folder_ / name;
        report.SaveToFile(path, options);
        return testsupport::ReadFileBytes(path);
    }
};

// Rows of the six members above (1 zoe ... 6 dup), as each writer wrote them.
const char* const kTextRows[] = {
    "",
    "zoe@example.com;Zo\xc3\xab;(none);(none);Welcome;2024-04-30 08:00\n",
    ("Amy@example.com;\"Amy \"\"A\"\" O'Neil; Jr\";Welcome;2024-05-01 10:00;B&B <tips>;"
     "2024-05-01 11:00\n"),
    "bob@example.com;\"\";(none);(none);(none);(none)\n",
    "amy@example.com;Amy Zed;Welcome;2024-05-02 11:30;B&B <tips>;2024-05-02 12:30\n",
    "\xc3\xa9mile@example.com;\xc3\x89mile <>;(none);(none);Welcome;2024-04-30 08:00\n",
    "dup@example.com;Amy Zed;(none);(none);Welcome;2024-04-30 08:00\n",
};
// The empty entry at index 0, as in the text rows, lets member numbers start at 1. Quotes,
// ampersands and angle brackets become entities, while the apostrophe and the bytes above 127 stay
// as they are. An empty name is an empty cell here but a pair of quotes in the text report.
const char* const kHtmlRows[] = {
    "",
    "\t\t\t<tr><td>zoe@example.com</td><td>Zo\xc3\xab</td><td>(none)</td><td>(none)</td>"
    "<td>Welcome</td><td>2024-04-30 08:00</td></tr>\n",
    "\t\t\t<tr><td>Amy@example.com</td><td>Amy &quot;A&quot; O'Neil; Jr</td><td>Welcome</td>"
    "<td>2024-05-01 10:00</td><td>B&amp;B &lt;tips&gt;</td><td>2024-05-01 11:00</td></tr>\n",
    "\t\t\t<tr><td>bob@example.com</td><td></td><td>(none)</td><td>(none)</td><td>(none)</td>"
    "<td>(none)</td></tr>\n",
    "\t\t\t<tr><td>amy@example.com</td><td>Amy Zed</td><td>Welcome</td><td>2024-05-02 11:30</td>"
    "<td>B&amp;B &lt;tips&gt;</td><td>2024-05-02 12:30</td></tr>\n",
    "\t\t\t<tr><td>\xc3\xa9mile@example.com</td><td>\xc3\x89mile &lt;&gt;</td><td>(none)</td>"
    "<td>(none)</td><td>Welcome</td><td>2024-04-30 08:00</td></tr>\n",
    "\t\t\t<tr><td>dup@example.com</td><td>Amy Zed</td><td>(none)</td><td>(none)</td>"
    "<td>Welcome</td><td>2024-04-30 08:00</td></tr>\n",
};
const char* const kHtmlHead =
    "<html>\n\t<head>\n\t\t<title>Pursuivo Report</title>\n\t</head>\n\t<body>\n"
    "\t\t<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\">\n"
    "\t\t\t<tr><td><b>Email</b></td><td><b>Name</b></td><td><b>Last Follow-up</b></td>"
    "<td><b>Date/Time</b></td><td><b>Next Follow-up</b></td><td><b>Date/Time</b></td></tr>\n";
const char* const kHtmlFoot = "\t\t</table>\n\t</body>\n</html>\n";

// A saved report has CR LF for every LF, also for one inside a value.
std::string WithCrLf(const std::string& text)
{
    std::string converted;
    for (char c : text) {
        // Expects text with bare LF, as in the tables above; an existing CR LF would end up with
        // two CRs.
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

TEST_F(ReportGoldenTest, EverySortKeyWritesTheRowsAndOrderOfBefore)
{
    // Keys 0 and 9 keep the order of insertion. Key 1 sorts by address, with member 5 last because
    // its first byte, C3, is above every ASCII letter. Key 2 sorts by full name, so the empty one
    // leads. Key 4 goes by the name of the next follow-up, (none) before B&B before Welcome, not
    // by its date, which would put the Welcome rows of April ahead. Members that tie stay in the
    // order of insertion.
    const struct {
        unsigned key;
        std::vector<int> members;
    } cases[] = {
        {0, {1, 2, 3, 4, 5, 6}},
        {1, {2, 4, 3, 6, 1, 5}},
        {2, {3, 2, 4, 6, 1, 5}}, // '"' sorts before 'Z'
        {3, {1, 3, 5, 6, 2, 4}},
        {4, {3, 2, 4, 1, 5, 6}},
        {9, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::string text;
        std::string html = kHtmlHead;
        for (int member : c.members) {
            text += kTextRows[member];
            html += kHtmlRows[member];
        }
        html += kHtmlFoot;
        EXPECT_EQ(Export(CMemberTextReport(list_), c.key, "members.csv"), WithCrLf(text));
        EXPECT_EQ(Export(CMemberHtmlReport(list_), c.key, "members.html"), WithCrLf(html));
    }
}

// A report stopped after its first rows: the file chosen keeps what it held, and no temporary
// file of the stopped report stays beside it.
TEST_F(ReportGoldenTest, AStoppedReportLeavesTheChosenFileAsItWas)
{
    const std::filesystem::path path = folder_ / "members.html";
    testsupport::WriteFileBytes(path, "an earlier report");
    // One run in list order and one sorted by name.
    for (unsigned sortKey : {0u, 2u}) {
        SCOPED_TRACE(sortKey);
        ReportOptions options;
        options.sortKey = sortKey;
        // The flag is set before SaveToFile starts, so the outcome does not depend on timing.
        options.cancelled->store(true);
        int runs = 0;
        // The hook has to call writing itself, or nothing would be written. Counting its calls
        // shows that SaveToFile passes the work through it exactly once, even for a cancelled
        // report.
        options.runWriting = [&](const std::function<void()>& writing) {
            ++runs;
            writing();
        };
        EXPECT_FALSE(CMemberHtmlReport(list_).SaveToFile(path, options));
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(testsupport::ReadFileBytes(path), "an earlier report");
        // The chosen file itself accounts for 1; a leftover whose name begins with that of the
        // chosen file would make it 2.
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            files += entry.path().filename().string().starts_with("members.html") ? 1 : 0;
        EXPECT_EQ(files, 1);
    }
}

} // namespace
