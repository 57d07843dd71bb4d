/*
 * Tests the rules that pick a field's value out of a message by a regular expression, and the file
 * that stores them. Rules move between the file and a vector with LoadParseFields and
 * SaveParseFields, and one record is filled and read with Assign and Fill. The last test builds a
 * rule for a mail header and runs it on a message.
 */
#include "datalayer/CParseField.h"

#include "RecordLength.h"
#include "support/TestSupport.h"

#include <boost/regex.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace DataLayer;

namespace {

CParseFields NewParseFields()
{
    return CParseFields(testsupport::MakeScratchFolder("parse") / "2.RUL.1.rpf", false, nullptr);
}

// Rule("P") gives the expression "^P: (.*)$", so rules with different targets differ in two of
// their texts.
ParseFieldRule Rule(const std::string& target)
{
    return {target, "^" + target + ": (.*)$", "$1", "none"};
}

TEST(CParseFieldTest, RecordLengthIsTheParseFieldFileFormats)
{
    // Target, expression, format and default in characters of UTF-8.
    EXPECT_EQ(datalayertest::RecordLengthOf<CParseFields>("1.RUL.1.rpf"), 12553);
}

TEST(CParseFieldTest, SaveReplacesTheFileByTheVectorAndKeepsTheUnusedColumns)
{
    CParseFields fields = NewParseFields();
    for (const char* target : {"P", "X", "Y", "Z"})
        fields.GetAt(fields.Append(true)).Assign(Rule(target));
    // Column 2 is not among the four texts a rule fills, so its value shows whether the save kept
    // the record or wrote a new one.
    fields.GetAt(0).SetField(2, "k");
    fields.GetAt(1).Delete();

    std::vector<ParseFieldRule> loaded;
    LoadParseFields(fields, loaded);
    EXPECT_EQ(GetParseFieldNames(loaded), (std::vector<std::string>{"P", "Y", "Z"}));

    // Two rules are written over four records. The first two records are reused, which revives the
    // deleted one at index 1 and keeps "k" at index 0, and the surplus records go.
    SaveParseFields(fields, {Rule("P"), Rule("Q")});
    ASSERT_EQ(fields.GetCount(), 2);
    EXPECT_FALSE(fields.GetAt(1).IsDeleted());
    EXPECT_EQ(fields.GetAt(1).Fill(), Rule("Q"));
    EXPECT_EQ(fields.GetAt(0).GetField(2), "k");

    // The vector still holds three rules from the first load; loading replaces them instead of
    // adding to them.
    LoadParseFields(fields, loaded);
    EXPECT_EQ(loaded, (std::vector<ParseFieldRule>{Rule("P"), Rule("Q")}));
    EXPECT_TRUE(GetParseFieldNames({}).empty());
}

TEST(CParseFieldTest, ResetEmptiesTheFourTextsAndLongTextsAreCut)
{
    CParseFields fields = NewParseFields();
    CParseField field = fields.GetAt(fields.Append(false));
    field.Assign({"T", std::string(2000, 'r'), "$1", "d"});
    // 2000 characters are cut to the 1024 that the column holds, without an error.
    EXPECT_EQ(field.Fill().regex, std::string(1024, 'r'));
    field.Reset();
    EXPECT_EQ(field.Fill(), ParseFieldRule());
}

TEST(CParseFieldTest, HeaderRuleEscapesDashesAndReadsTheValueWithoutBlanks)
{
    ParseFieldRule rule = MakeHeaderParseFieldRule("Name", "X-Form-Name");
    EXPECT_EQ(rule.targetField, "Name");
    // The literal's double backslashes are single ones in the expression. The group is lazy so
    // that blanks at the end fall to the last class and stay out of the value.
    EXPECT_EQ(rule.regex, "^X\\-Form\\-Name:[[:blank:]]*(.*?)[[:blank:]]*$");
    EXPECT_EQ(rule.format, "$1");
    EXPECT_EQ(rule.defaultValue, "");

    // The header is on the second line, so "^" has to match at the start of a line and not just at
    // the start of the message.
    const std::string message = "Subject: hi\nX-Form-Name: \t Ann Smith  \nX-Other: 1\n";
    boost::smatch match;
    ASSERT_TRUE(boost::regex_search(message, match, boost::regex(rule.regex)));
    EXPECT_EQ(match.format(rule.format), "Ann Smith");
}

} // namespace
