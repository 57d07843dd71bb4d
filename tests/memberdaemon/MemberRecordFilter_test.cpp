/*
 * Checks member filters from three sides: the SQL text they produce, the rows that SQL selects,
 * and the Boost text archive they are saved in. Filter builds a one-condition filter from names
 * and feeds all three. FilterOnRows runs such filters against a small database, while
 * WriteArchive, ReadArchive and OneConditionArchive produce and parse archive text, including text
 * written by hand with another version number or with contents that must be refused.
 */
#include "memberdaemon/ComparisonOperator.h"
#include "memberdaemon/MemberRecordFilter.h"
#include "memberdaemon/MemberRecordFilterField.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include "MemberTestSupport.h"

#include "utility/runtime/ZqkException.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace pt = boost::posix_time;
using MemberDaemon::ComparisonOperator;
using MemberDaemon::MemberFilterError;
using MemberDaemon::MemberRecordFilter;
using MemberDaemon::MemberRecordFilterField;
using MemberDaemon::SqliteMemberMapper;

// An unknown comparison name throws here, whereas an unknown field name is taken as a custom
// field, so a misspelt field gives a filter on another column instead of an error.
MemberRecordFilter Filter(const std::string& field, const std::string& comparison,
                          const std::string& value)
{
    MemberRecordFilter filter;
    filter.AddCondition(MemberRecordFilterField::FromName(field),
                        ComparisonOperator::FromName(comparison), value);
    return filter;
}

// The archive has to be destroyed before the text is taken, since Boost writes the closing line
// break in its destructor. Without the inner scope the result would lack the final "\n" that the
// pinned texts end with.
std::string WriteArchive(const MemberRecordFilter& filter)
{
    std::ostringstream stream;
    {
        boost::archive::text_oarchive archive(stream);
        archive << filter;
    }
    return stream.str();
}

// Lets whatever the extraction throws pass through, which the refusal tests depend on.
MemberRecordFilter ReadArchive(const std::string& text)
{
    std::istringstream stream(text);
    boost::archive::text_iarchive archive(stream);
    MemberRecordFilter filter;
    archive >> filter;
    return filter;
}

// "<length> <text>" as Boost writes a string.
std::string Text(const std::string& text)
{
    return std::to_string(text.size()) + " " + text;
}

// An archive of one condition, written the way the Windows program wrote them.
std::string OneConditionArchive(int libraryVersion, const std::string& field,
                                const std::string& column, const std::string& comparison,
                                const std::string& sqlTemplate, const std::string& value)
{
    // The "1" among the zeros is the number of conditions; the pinned texts below have 2 and 0 in
    // that place. Each string carries its length in bytes, so "Email" becomes "5 Email" and may
    // itself contain spaces.
    return "22 serialization::archive " + std::to_string(libraryVersion) + " 0 0 0 0 1 0 0 0 0 0 " +
           Text(field) + " " + Text(column) + " 0 0 " + Text(comparison) + " " + Text(sqlTemplate) +
           " " + Text(value) + "\n";
}

TEST(ComparisonOperator, OffersSixteenOperatorsFoundByTheirExactName)
{
    std::vector<ComparisonOperator> operators = ComparisonOperator::GetAll();
    ASSERT_EQ(operators.size(), 16u);
    EXPECT_EQ(operators.front().GetDisplayName(), "equal to");
    EXPECT_EQ(operators.back().GetDisplayName(), "day equal to");
    // In a template %1% is the column, %2% the value, %3% the quote character and %% a literal
    // percent sign. This one therefore gives email LIKE '%abc%' for the column email and the value
    // abc.
    EXPECT_EQ(ComparisonOperator::FromName("contains").GetSqlTemplate(), "%1% LIKE %3%%%%2%%%%3%");
    // Names are matched exactly: a capital letter, an empty name and a trailing space each count
    // as unknown.
    for (const char* name : {"Contains", "", "contains "}) {
        try {
            ComparisonOperator::FromName(name);
            ADD_FAILURE() << "found '" << name << "'";
        } catch (const CZqkException& error) {
            EXPECT_NE(error.GetMessage().find("Invalid arguments have been passed"),
                      std::string::npos);
            EXPECT_EQ(error.GetErrorCode(), 0);
        }
    }
}

TEST(MemberRecordFilterField, StandardFieldsFirstThenCustomColumnsQuoted)
{
    std::vector<MemberRecordFilterField> fields =
        MemberRecordFilterField::GetAll({"Phone", "City"});
    // Seven standard fields come first, then the two custom names in the order given, at indexes 7
    // and 8.
    ASSERT_EQ(fields.size(), 9u);
    EXPECT_EQ(fields[0].GetColumnExpression(), "first");
    EXPECT_EQ(fields[4].GetDataFieldName(), "Subscribe-Date");
    EXPECT_EQ(fields[4].GetColumnExpression(), "subscribed_at");
    EXPECT_EQ(fields[6].GetColumnExpression(), "is_active");
    EXPECT_EQ(fields[7].GetDataFieldName(), "Phone");
    EXPECT_EQ(fields[8].GetColumnExpression(), "`_cust_City`");
    EXPECT_EQ(MemberRecordFilterField::FromName("Email").GetColumnExpression(), "email");
    // Only the exact spelling "Email" is the standard field; in lower case it is a custom field
    // with its own column.
    EXPECT_EQ(MemberRecordFilterField::FromName("email").GetColumnExpression(), "`_cust_email`");
    // A backtick inside the name is doubled so that it does not end the quoted column name early.
    EXPECT_EQ(MemberRecordFilterField::FromName("a`b").GetColumnExpression(), "`_cust_a``b`");
}

TEST(MemberRecordFilter, ToSqlJoinsConditionsAndDoublesQuotes)
{
    // The leading 1 is an always-true condition: an empty filter is still a valid expression, and
    // each condition can be appended with " AND ".
    EXPECT_EQ(MemberRecordFilter().ToSql(), "1");
    EXPECT_EQ(Filter("First-Name", "starts with", "O'Brien").ToSql(),
              "1 AND first LIKE 'O''Brien%'");
    MemberRecordFilter two = Filter("Email", "ends with", "@example.com");
    two.AddCondition(MemberRecordFilterField::FromName("City"),
                     ComparisonOperator::FromName("year equal to"), "2013-01-01");
    EXPECT_EQ(two.ToSql(), "1 AND email LIKE '%@example.com' AND STRFTIME('%Y', `_cust_City`) = "
                           "STRFTIME('%Y', '2013-01-01')");
}

// Holds three members of "list" and one of "other-list". The fourth shares Ann's first name and
// subscription day and has a score above 10, so a search that ignored the owner would return it in
// several cases.
class FilterOnRows : public testing::Test {
protected:
    void SetUp() override
    {
        // The custom column has to exist before Add stores a score in it.
        mapper_.AddCustomField("Score");
        Add("ann@example.com", "Ann", "O'Brien", "12.5",
            pt::time_from_string("2013-04-05 08:09:10"));
        Add("bob@example.org", "Bob", "Smith", "7", pt::time_from_string("2014-05-05 23:59:59"));
        Add("cy@example.com", "Cy", "100%_sure", "x", pt::time_from_string("2013-06-20 00:00:00"));
        Add("other@example.com", "Ann", "", "50", pt::time_from_string("2013-04-05 09:00:00"),
            "other-list");
    }

    void Add(const std::string& email, const std::string& first, const std::string& notes,
             const std::string& score, pt::ptime subscribed, const std::string& owner = "list")
    {
        auto record = membertest::MakeMember(email, owner, first);
        record->SetNotes(notes);
        record->SetCustomField("Score", score);
        record->SetSubscribedAt(subscribed);
        mapper_.Insert(*record, false);
    }

    // Goes through ids and loads each member, then compares as a set, so the order in which
    // FindIds returns rows does not matter to these tests.
    std::set<std::string> Emails(const MemberRecordFilter& filter)
    {
        std::set<std::string> emails;
        for (std::int32_t id : mapper_.FindIds("list", filter))
            emails.insert(mapper_.Load(id)->GetEmail());
        return emails;
    }

    SqliteMemberMapper mapper_{membertest::NewMembersPath(), nullptr};
};

TEST_F(FilterOnRows, EveryOperatorSelectsTheRightMembers)
{
    const std::string ann = "ann@example.com";
    const std::string bob = "bob@example.org";
    const std::string cy = "cy@example.com";
    struct Case {
        const char* field;
        const char* comparison;
        const char* value;
        std::set<std::string> expected;
    };
    // The scores show that numbers are compared, not text: as text "7" would be greater than "10",
    // and "x" falls on the lower side. Cy subscribed exactly at midnight on 2013-06-20, which is
    // not before that date but is after the 19th. Year, month and day each ignore the other parts
    // of the value: 2020-05-01 finds Bob's May 2014, and 1999-12-05 finds both members who joined
    // on a 5th. An unreadable date selects nobody, and quotes in a value stay part of the value.
    const Case cases[] = {
        {"First-Name", "equal to", "Ann", {ann}},
        {"First-Name", "not equal to", "Ann", {bob, cy}},
        {"Score", "greater than", "10", {ann}},
        {"Score", "less than", "10", {bob, cy}},
        {"Email", "contains", "EXAMPLE.COM", {ann, cy}},
        {"Email", "does not contain", "example.com", {bob}},
        {"Notes", "starts with", "O'Brien", {ann}},
        {"Notes", "does not start with", "o'", {bob, cy}},
        {"Email", "ends with", ".org", {bob}},
        {"Email", "does not end with", ".org", {ann, cy}},
        {"Subscribe-Date", "date equal to", "2013-04-05", {ann}},
        {"Subscribe-Date", "date before", "2013-06-20", {ann}},
        {"Subscribe-Date", "date after", "2013-06-19", {bob, cy}},
        {"Subscribe-Date", "date after", "not a date", {}},
        {"Subscribe-Date", "year equal to", "2013-01-01 00:00:00", {ann, cy}},
        {"Subscribe-Date", "month equal to", "2020-05-01", {bob}},
        {"Subscribe-Date", "day equal to", "1999-12-05", {ann, bob}},
        {"Notes", "contains", "0%_s", {cy}}, // LIKE wildcards act as such
        {"First-Name", "equal to", "x' OR '1'='1", {}},
        {"Notes", "equal to", "O'Brien') OR (1=1", {}},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Emails(Filter(test.field, test.comparison, test.value)), test.expected)
            << test.field << " " << test.comparison << " " << test.value;
    }
    // Filter throws for unknown names, so equal sizes mean that every operator has a case. Adding
    // an operator without adding a row above fails here.
    std::set<std::string> operatorsUsed;
    for (const Case& test : cases)
        operatorsUsed.insert(test.comparison);
    EXPECT_EQ(operatorsUsed.size(), ComparisonOperator::GetAll().size());
}

TEST_F(FilterOnRows, ConditionsAreJoinedWithAnd)
{
    MemberRecordFilter filter = Filter("First-Name", "equal to", "Ann");
    EXPECT_EQ(Emails(filter).size(), 1u);
    // Ann matches the first condition and only Bob the second, so AND leaves nobody while OR would
    // give two members.
    filter.AddCondition(MemberRecordFilterField::FromName("Email"),
                        ComparisonOperator::FromName("ends with"), ".org");
    EXPECT_TRUE(Emails(filter).empty());
}

TEST(MemberRecordFilterArchive, WritesThePinnedText)
{
    MemberRecordFilter filter = Filter("Email", "ends with", "@example.com");
    filter.AddCondition(MemberRecordFilterField::FromName("City"),
                        ComparisonOperator::FromName("year equal to"), "O'Brien");
    // Values are archived as entered: O'Brien keeps its single quote and length 7, and doubling
    // happens only in ToSql. The 18 is the archive version Boost itself writes, so building with a
    // Boost that has another number changes this text without any change to the filter code.
    EXPECT_EQ(WriteArchive(filter),
              "22 serialization::archive 18 0 0 0 0 2 0 0 0 0 0 5 Email 5 email 0 0 9 ends with "
              "20 %1% LIKE %3%%%%2%%3% 12 @example.com 4 City 12 `_cust_City` 13 year equal to "
              "57 STRFTIME(%3%%%Y%3%, %1%) = STRFTIME(%3%%%Y%3%, %3%%2%%3%) 7 O'Brien\n");
    EXPECT_EQ(WriteArchive(MemberRecordFilter()), "22 serialization::archive 18 0 0 0 0 0 0\n");
    EXPECT_EQ(ReadArchive(WriteArchive(filter)), filter);
    EXPECT_EQ(ReadArchive(WriteArchive(MemberRecordFilter())), MemberRecordFilter());
}

// The older date-part templates compare with > where today's use =. They are accepted on reading,
// but the filter must equal one built now, so the archived template is replaced by the current one
// for the same operator name.
TEST(MemberRecordFilterArchive, OlderArchivesReadWithThisProgramsTemplates)
{
    const struct {
        const char* name;
        const char* olderTemplate;
    } datePartOperators[] = {
        {"year equal to", "STRFTIME(%3%%%Y%3%, %1%) > STRFTIME(%3%%%Y%3%, %3%%2%%3%)"},
        {"month equal to", "STRFTIME(%3%%%m%3%, %1%) > STRFTIME(%3%%%m%3%, %3%%2%%3%)"},
        {"day equal to", "STRFTIME(%3%%%d%3%, %1%) > STRFTIME(%3%%%d%3%, %3%%2%%3%)"},
    };
    for (const auto& datePart : datePartOperators) {
        MemberRecordFilter filter =
            ReadArchive(OneConditionArchive(5, "Subscribe-Date", "subscribed_at", datePart.name,
                                            datePart.olderTemplate, "2013-04-05"));
        EXPECT_EQ(filter, Filter("Subscribe-Date", datePart.name, "2013-04-05")) << datePart.name;
    }
    // A custom field's name may contain a space; its archived column is accepted because it is
    // exactly what the name produces.
    MemberRecordFilter custom = ReadArchive(OneConditionArchive(
        5, "Home town", "`_cust_Home town`", "equal to", "%1% = %3%%2%%3%", "Graz"));
    EXPECT_EQ(custom.ToSql(), "1 AND `_cust_Home town` = 'Graz'");
}

TEST(MemberRecordFilterArchive, RefusesOperatorsAndFieldsItDoesNotKnow)
{
    const struct {
        const char* field;
        const char* column;
        const char* comparison;
        const char* sqlTemplate;
    } refused[] = {
        {"Email", "email", "is like", "%1% LIKE %3%%2%%3%"},
        {"Email", "email", "equal to", "1) OR (1=1"},
        {"Email", "email", "equal to", "%1% = %3%%2%%3% OR 1=1"},
        {"Email", "email", "greater than", "%1% > %3%%2%%3%"},
        {"Email", "1=1) OR (email", "equal to", "%1% = %3%%2%%3%"},
        {"Phone", "`_cust_Phone` OR 1", "equal to", "%1% = %3%%2%%3%"},
        {"a--b", "`_cust_a--b`", "equal to", "%1% = %3%%2%%3%"},
        {"", "``", "equal to", "%1% = %3%%2%%3%"},
    };
    // Each row breaks one thing in an otherwise readable archive: an unknown operator, a template
    // that is not the operator's own, a column that does not belong to the field, or a field name
    // that is not allowed. The column for "a--b" does follow from its name, so there the name
    // alone causes the refusal. Tolerance for differing templates is thus limited: the plain >
    // template for "greater than" is refused.
    for (const auto& test : refused) {
        EXPECT_THROW(ReadArchive(OneConditionArchive(18, test.field, test.column, test.comparison,
                                                     test.sqlTemplate, "v")),
                     MemberFilterError)
            << test.field << " / " << test.column << " / " << test.comparison << " / "
            << test.sqlTemplate;
    }
    // Text that ends in the middle of a condition is reported by Boost's own exception type, not
    // by MemberFilterError, so code that loads filters has to expect both.
    EXPECT_THROW(ReadArchive("22 serialization::archive 18 0 0 0 0 1 0 0 0 0 0 5 Email"),
                 boost::archive::archive_exception);
}

} // namespace
