/*
 * Checks a MemberRecord on its own, without a database: its starting state, the modified flag,
 * custom fields, splitting of names, and text search. The starting times come from the
 * process-wide Clock, which FixedClock replaces for the length of a scope. The name and search
 * tests run tables of cases, with a new record for each name and one shared record for all
 * searches.
 */
#include "memberdaemon/MemberRecord.h"

#include "utility/time/Clock.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

namespace pt = boost::posix_time;
using MemberDaemon::MemberRecord;

// Stops the clock at a fixed time for one test.
class FixedClock {
public:
    // SetFunction returns the function it replaces, which is kept for the destructor to put back.
    // The time is captured by value because the parameter is gone once the constructor returns.
    explicit FixedClock(pt::ptime time)
        : previous_(Clock::Instance().SetFunction([time] { return time; }))
    {
    }
    // Restoring in the destructor also covers a test that returns early, so later tests do not
    // inherit the stopped clock.
    ~FixedClock() { Clock::Instance().SetFunction(previous_); }

private:
    Clock::Function previous_;
};

TEST(MemberRecord, StartsActiveEmptyAndUnmodifiedAtTheClocksTime)
{
    const pt::ptime now(boost::gregorian::date(2014, 1, 2), pt::time_duration(3, 4, 5));
    // Must come before the record, which takes its times on construction, and needs a name: an
    // unnamed temporary would restore the clock at the end of this statement.
    FixedClock clock(now);
    MemberRecord record;
    EXPECT_TRUE(record.IsActive());
    EXPECT_FALSE(record.IsModified());
    EXPECT_FALSE(record.IsFollowUpStopped());
    EXPECT_EQ(record.GetCurrentFollowUpStatus(), 0);
    EXPECT_EQ(record.GetEmail(), "");
    EXPECT_EQ(record.GetOwnerId(), "");
    EXPECT_EQ(record.GetLastReplyAt(), now);
    EXPECT_EQ(record.GetSubscribedAt(), now);
    EXPECT_TRUE(record.GetCurrentFollowUpAt().is_not_a_date_time());
    EXPECT_TRUE(record.GetLastSentFollowUpAt().is_not_a_date_time());
    EXPECT_TRUE(record.GetCustomFields().empty());
}

TEST(MemberRecord, EverySetterMarksTheRecordModifiedEvenWithTheSameValue)
{
    MemberRecord record;
    record.SetEmail(record.GetEmail());
    EXPECT_TRUE(record.IsModified());
    // Clearing the flag between steps makes each check depend on the one setter before it.
    record.SetModified(false);
    record.SetCustomField("Phone", "");
    EXPECT_TRUE(record.IsModified());
    record.SetModified(false);
    record.SetFullName("");
    EXPECT_TRUE(record.IsModified());
}

TEST(MemberRecord, CustomFieldsAreCaseSensitiveAndOrderedByBytes)
{
    MemberRecord record;
    // Reading a missing field gives an empty string and must not create an entry, which the next
    // line confirms.
    EXPECT_EQ(record.GetCustomField("Phone"), "");
    EXPECT_TRUE(record.GetCustomFields().empty());
    record.SetCustomField("phone", "2");
    record.SetCustomField("Phone", "1");
    record.SetCustomField("Phone", "3");
    // Setting "Phone" twice keeps the later value. Upper-case letters have smaller byte values
    // than lower-case ones, so "Phone" precedes "phone" although it was set second.
    const std::vector<std::pair<std::string, std::string>> expected{{"Phone", "3"}, {"phone", "2"}};
    EXPECT_EQ(record.GetCustomFields(), expected);
}

TEST(MemberRecord, SplitsAndJoinsTheFullName)
{
    struct Case {
        const char* display;
        const char* first;
        const char* middle;
        const char* last;
        const char* joined;
    };
    // The first word is the first name and, from three words on, the second is the middle name and
    // all the rest the last name: "Ann Marie van Dyke" gives "van Dyke". With two words the middle
    // stays empty. Tabs, line breaks and repeated spaces separate words and come back as single
    // spaces.
    const Case cases[] = {
        {"Ann Lee", "Ann", "", "Lee", "Ann Lee"},
        {"  Ann   Lee  ", "Ann", "", "Lee", "Ann Lee"},
        {"Ann Marie van Dyke", "Ann", "Marie", "van Dyke", "Ann Marie van Dyke"},
        {"Cher", "Cher", "", "", "Cher"},
        {"Zoë\tÅsa\nÖberg", "Zoë", "Åsa", "Öberg", "Zoë Åsa Öberg"},
        {"", "", "", "", ""},
    };
    for (const Case& test : cases) {
        MemberRecord record;
        // Old values are set first so that parts absent from the new name must be cleared, not
        // left over.
        record.SetFirstName("old");
        record.SetMiddleName("old");
        record.SetLastName("old");
        record.SetFullName(test.display);
        EXPECT_EQ(record.GetFirstName(), test.first) << test.display;
        EXPECT_EQ(record.GetMiddleName(), test.middle) << test.display;
        EXPECT_EQ(record.GetLastName(), test.last) << test.display;
        EXPECT_EQ(record.GetFullName(), test.joined) << test.display;
    }
}

TEST(MemberRecord, MatchesSearchesTheTextFieldsAndCustomValuesWithoutCase)
{
    MemberRecord record;
    record.SetEmail("ann@example.com");
    record.SetLastName("Smith");
    record.SetOptInHeaders("Received: from relay.example.net");
    record.SetOwnerId("owner-guid");
    record.SetCurrentFollowUpId("fup-key");
    record.SetCustomField("CityName", "Zürich");
    struct Case {
        const char* text;
        bool matches;
    };
    // The search text is not trimmed, so " smith" fails, and blank text matches nothing. Custom
    // values are searched but not their field names, and neither are the owner or follow-up ids.
    // Case is ignored beyond ASCII too, as ZÜRICH shows.
    const Case cases[] = {
        {"SMITH", true},         {" smith", false}, {"", false},         {"   ", false},
        {"RELAY.EXAMPLE", true}, {"ZÜRICH", true},  {"CityName", false}, {"owner", false},
        {"fup-key", false},      {"2014", false},   {"ANN@", true},
    };
    for (const Case& test : cases)
        EXPECT_EQ(record.Matches(test.text), test.matches) << "'" << test.text << "'";
}

TEST(MemberRecord, InactiveIsTheNegationOfActive)
{
    MemberRecord record;
    EXPECT_FALSE(MemberDaemon::IsMemberInactive(record));
    MemberDaemon::SetMemberInactive(true, record);
    EXPECT_FALSE(record.IsActive());
    EXPECT_TRUE(MemberDaemon::IsMemberInactive(record));
    EXPECT_TRUE(record.IsModified());
}

} // namespace
