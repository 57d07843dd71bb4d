/*
 * Exercises the store of custom member fields, an SQLite file whose table "fields" has a record_id
 * column and one more column for each field. Each test opens a store on a path of its own, changes
 * it by field name and record id, and checks the result both through the store's own getters and
 * by plain SQL on the same connection. Two tests also reopen a path, to see what the store makes
 * of a file that is already there.
 */
#include "upgrade/CCustomFieldMapper.h"

#include "support/SqliteQuery.h"
#include "support/TestSupport.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Upgrade;
using testsupport::QueryTexts;
using Strings = std::vector<std::string>;

namespace {

// Each call makes a new folder, so a test that opens its file twice has to keep the path.
std::filesystem::path StorePath()
{
    return testsupport::MakeScratchFolder("fields") / "3.MBR.fields.db3";
}

// Turns the outcome of an action into text that can be compared: the message of a CZqkException,
// or an empty string when nothing was thrown. An exception of another type passes through and
// fails the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CZqkException& error) {
        return error.GetMessage();
    }
    return "";
}

int RowCount(CCustomFieldMapper& store)
{
    return store.ExecuteInt("SELECT COUNT(*) FROM fields;");
}

TEST(CustomFieldMapperTest, NewFileHoldsOnlyTheRecordIdAtVersionOne)
{
    CCustomFieldMapper store(StorePath());
    EXPECT_EQ(store.ExecuteInt("PRAGMA user_version;"), 1);
    EXPECT_EQ(QueryTexts(store, "SELECT name FROM pragma_table_info('fields');"),
              Strings{"record_id"});
    EXPECT_TRUE(store.GetFieldNames().empty());
    // A record without a row gives an empty map, not an error.
    EXPECT_TRUE(store.GetValues(7).empty());
}

TEST(CustomFieldMapperTest, FieldNamesAreCheckedBeforeTheyAreAdded)
{
    CCustomFieldMapper store(StorePath());
    store.AddField("City");
    struct Case {
        std::string name;
        std::string error;
    } cases[] = {
        {"a--b", "Invalid character(s) used."},
        {"a`b", "Invalid character(s) used."},
        {"", "Invalid character(s) used."},
        {"CITY", "There's already a field with that name."},
        {"x-", ""},
        {"a-b-c", ""},
        {"__", ""},
    };
    // The cases share one store, so each accepted name is a column by the time the next case runs.
    // "CITY" clashes with the "City" added above because names are compared without regard to
    // case.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf([&] { store.AddField(c.name); }), c.error) << c.name;
    // Names come back in the order they were added and in their first spelling; the refused ones
    // left no column behind.
    EXPECT_EQ(store.GetFieldNames(), (Strings{"City", "x-", "a-b-c", "__"}));
}

TEST(CustomFieldMapperTest, ValuesAreStoredOncePerRecordAndHiddenFieldsStayHidden)
{
    CCustomFieldMapper store(StorePath());
    store.SetValue(7, "City", "Bonn");
    // The other spelling finds the same column and record 7 already has a row, so this overwrites
    // "Bonn" and adds neither a column nor a row.
    store.SetValue(7, "city", "Köln");
    store.SetValue(7, "__OptInHeaders", "X-Opt: 1");
    store.SetValue(8, "City", "Wien");
    EXPECT_EQ(RowCount(store), 2);

    EXPECT_EQ(store.GetValue(7, "CITY"), "Köln");
    // An unknown record and an unknown field both read as an empty string.
    EXPECT_EQ(store.GetValue(9, "City"), "");
    EXPECT_EQ(store.GetValue(7, "Street"), "");
    EXPECT_EQ(store.GetColumnNames(), (Strings{"City", "__OptInHeaders"}));
    // The opt-in headers are a column like the others, but GetFieldNames leaves them out while
    // GetColumnNames and GetValues show them.
    EXPECT_EQ(store.GetFieldNames(), Strings{"City"});
    std::map<std::string, std::string> expected{{"City", "Köln"}, {"__OptInHeaders", "X-Opt: 1"}};
    EXPECT_EQ(store.GetValues(7), expected);
}

TEST(CustomFieldMapperTest, DroppingAFieldKeepsEveryOtherColumnAndRow)
{
    CCustomFieldMapper store(StorePath());
    store.SetValue(1, "City", "Bonn");
    store.SetValue(1, "Zip", "53111");
    store.SetValue(2, "Zip", "1010");
    store.DropField("zip");
    // Dropping a field that does not exist does nothing and throws nothing.
    store.DropField("Street");
    EXPECT_EQ(store.GetColumnNames(), Strings{"City"});
    // Record 2 had a value only in the dropped column, yet its row stays.
    EXPECT_EQ(RowCount(store), 2);
    EXPECT_EQ(store.GetValue(1, "City"), "Bonn");
    EXPECT_EQ(store.ExecuteInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 'fields_';"), 0);

    store.Clear();
    EXPECT_EQ(RowCount(store), 0);
    // Clear takes the field columns away along with the rows.
    EXPECT_TRUE(store.GetColumnNames().empty());
}

TEST(CustomFieldMapperTest, AHostileColumnNameInAnOldFileIsRefusedBeforeAnyStatement)
{
    std::filesystem::path path = StorePath();
    {
        SqliteDatabase old(path);
        // Inside backticks a doubled backtick stands for one, so this makes a single column whose
        // name holds a backtick and a DROP statement. Put between backticks without doubling, the
        // name would end early and the rest would run as SQL.
        old.Execute("CREATE TABLE fields (record_id INTEGER, `x`` TEXT); DROP TABLE t; --` TEXT);");
        old.Execute("CREATE TABLE t (a);");
        old.Execute("PRAGMA user_version=1;");
    }
    CCustomFieldMapper store(path);
    // The field "other" is harmless and not in the table: the refusal comes from the column
    // already there, in reads as well as in changes.
    for (auto action : std::vector<std::function<void()>>{
             [&] { store.GetFieldNames(); }, [&] { store.GetValues(1); },
             [&] { store.DropField("other"); }, [&] { store.SetValue(1, "other", "v"); }})
        EXPECT_EQ(ErrorOf(action), "Invalid character(s) used.");
    EXPECT_EQ(store.ExecuteInt("SELECT COUNT(*) FROM sqlite_master WHERE name = 't';"), 1);
    // Still record_id and the odd column, so SetValue was refused before it could add "other".
    EXPECT_EQ(store.ExecuteInt("SELECT COUNT(*) FROM pragma_table_info('fields');"), 2);
}

TEST(CustomFieldMapperTest, AnUncommittedTransactionIsRolledBack)
{
    std::filesystem::path path = StorePath();
    {
        // The store goes out of scope with its transaction open, which has to undo both the
        // overwritten value and the new row. "Bonn" was stored before BeginTransaction and stays.
        CCustomFieldMapper store(path);
        store.SetValue(1, "City", "Bonn");
        store.BeginTransaction();
        store.SetValue(1, "City", "Wien");
        store.SetValue(2, "City", "Graz");
    }
    CCustomFieldMapper reopened(path);
    EXPECT_EQ(reopened.GetValue(1, "City"), "Bonn");
    EXPECT_EQ(RowCount(reopened), 1);

    // The same insert with a commit is kept, so it was the missing commit that lost record 2
    // above.
    reopened.BeginTransaction();
    reopened.SetValue(2, "City", "Graz");
    reopened.CommitTransaction();
    EXPECT_EQ(RowCount(reopened), 2);
}

} // namespace
