// The first mapping of an import file from the names in its header row.
#include "importexport/ColumnGuess.h"

#include <gtest/gtest.h>

namespace {

using Mapping = std::map<std::string, std::string>;

// The expected values below repeat these spellings exactly, hyphens and case included, because a
// mapping's value is the target field's own name.
const std::vector<std::string> kMemberFields = {"Email", "First-Name", "Last-Name", "Full-Name",
                                                "Company"};

struct GuessCase {
    const char* name;
    std::vector<std::string> columns;
    // Keyed by column, with the field as value; the whole map is compared, so an extra guess fails
    // a case just as a missing one does.
    Mapping expected;
};

TEST(GuessColumnMapping, ColumnsNamedLikeTheirFieldAreMapped)
{
    // "Email(1)" stands first in its row yet must stay unmapped, leaving Email to the second
    // column.
    const GuessCase cases[] = {
        {"the common pair", {"Email", "Name"}, {{"Email", "Email"}, {"Name", "Full-Name"}}},
        {"any case and spelling",
         {"E-MAIL", "first name", "LAST_NAME"},
         {{"E-MAIL", "Email"}, {"first name", "First-Name"}, {"LAST_NAME", "Last-Name"}}},
        {"longer names", {"E-mail Address", "Surname", "Given Name"},
         {{"E-mail Address", "Email"}, {"Surname", "Last-Name"}, {"Given Name", "First-Name"}}},
        {"a target's own name, a custom field's too",
         {"first-name", "company", "Full-Name"},
         {{"first-name", "First-Name"}, {"company", "Company"}, {"Full-Name", "Full-Name"}}},
        {"the first of two columns for one field", {"Email(1)", "Email", "mail"},
         {{"Email", "Email"}}},
        {"unknown names stay unmapped", {"Phone", "Column #2", "", "Emails"}, {}},
        {"no header names", {}, {}},
    };
    for (const GuessCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Import::GuessColumnMapping(c.columns, kMemberFields), c.expected);
    }
}

TEST(GuessColumnMapping, OnlyFieldsTheTargetHasAreOffered)
{
    // "Name" and "Company" would map against the full field list, but here their fields are
    // missing, so both drop out. The parentheses around the expected map keep its commas from
    // splitting the macro's arguments.
    EXPECT_EQ(Import::GuessColumnMapping({"Email", "Name", "Company"}, {"Email"}),
              (Mapping{{"Email", "Email"}}));
}

} // namespace
