/*
 * Checks custom field records in a file and the list of them held in memory. CCustomFields works
 * on the file, where a deleted record can still be present but marked, while CCustomFieldsInMem
 * loads the live ones into a vector and its Save makes the file match that vector. The tests fill
 * files through AppendField, change one side and compare the result through RecordNames.
 */
#include "datalayer/CCustomField.h"

#include "RecordLength.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace DataLayer;
namespace fs = std::filesystem;

namespace {

fs::path NewFieldsPath()
{
    return testsupport::MakeScratchFolder("fields") / "4.CFD";
}

void AppendField(CCustomFields& fields, const std::string& name, const std::string& value,
                 bool html = false)
{
    CCustomField field = fields.GetAt(fields.Append(true));
    field.SetName(name);
    field.SetValue(value);
    field.SetHtml(html);
}

// Lists deleted records too, with a dash before the name, so a result without dashes shows that
// they are gone and not merely marked.
std::vector<std::string> RecordNames(CCustomFields& fields)
{
    std::vector<std::string> names;
    for (int i = 0; i < fields.GetCount(); ++i)
        names.push_back((fields.GetAt(i).IsDeleted() ? "-" : "") + fields.GetAt(i).GetName());
    return names;
}

// The last value is the HTML flag, off for these fields.
std::vector<CCustomFieldInMem> Fields(std::initializer_list<const char*> names)
{
    std::vector<CCustomFieldInMem> fields;
    for (const char* name : names)
        fields.push_back({name, std::string("value of ") + name, 0});
    return fields;
}

TEST(CCustomFieldTest, RecordLengthIsTheFieldFileFormats)
{
    // Name and value in characters of UTF-8.
    EXPECT_EQ(datalayertest::RecordLengthOf<CCustomFields>("1.CFD"), 18697);
}

TEST(CCustomFieldTest, LoadSkipsDeletedFieldsAndSavePacksThemAway)
{
    fs::path path = NewFieldsPath();
    CCustomFields records(path, false, nullptr);
    AppendField(records, "A", "alpha", true);
    AppendField(records, "B", "beta");
    AppendField(records, "C", "gamma");
    // Deleting the middle record means that Load has a gap to skip and Save has to bring C from
    // index 2 down to 1.
    records.GetAt(1).Delete();

    CCustomFieldsInMem inMemory(records);
    inMemory.Load();
    std::vector<CCustomFieldInMem> expected = {{"A", "alpha", 1}, {"C", "gamma", 0}};
    EXPECT_EQ(inMemory.GetFields(), expected);

    inMemory.Save();
    EXPECT_EQ(RecordNames(records), (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(records.GetAt(0).IsHtml());
    EXPECT_EQ(records.GetAt(1).GetValue(), "gamma");
}

TEST(CCustomFieldTest, SaveRewritesInPlaceAppendsAndDeletes)
{
    fs::path path = NewFieldsPath();
    CCustomFields records(path, false, nullptr);
    AppendField(records, "A", "alpha");
    AppendField(records, "B", "beta");

    CCustomFieldsInMem inMemory(records);
    // Four fields meet two records, so two are overwritten and two added. The second save has one
    // field for four records: the first is overwritten and the other three disappear.
    inMemory.GetFields() = Fields({"W", "X", "Y", "Z"});
    inMemory.Save();
    EXPECT_EQ(RecordNames(records), (std::vector<std::string>{"W", "X", "Y", "Z"}));
    EXPECT_EQ(records.GetAt(3).GetValue(), "value of Z");

    inMemory.GetFields() = Fields({"X"});
    inMemory.Save();
    EXPECT_EQ(RecordNames(records), (std::vector<std::string>{"X"}));
}

TEST(CCustomFieldTest, SavingNoFieldsLeavesNoFileBehind)
{
    fs::path path = NewFieldsPath();
    {
        CCustomFields records(path, false, nullptr);
        for (const char* name : {"A", "B", "C"})
            AppendField(records, name, "v");
        CCustomFieldsInMem inMemory(records);
        // Load was not called, so the list is still empty, and saving it removes all three
        // records.
        inMemory.Save();
        EXPECT_EQ(records.GetCount(), 0);
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST(CCustomFieldTest, CopyFromTakesTheLiveFieldsInOrder)
{
    CCustomFields source(NewFieldsPath(), false, nullptr);
    AppendField(source, "A", "alpha", true);
    AppendField(source, "B", "beta");
    AppendField(source, "C", "gamma");
    source.GetAt(1).Delete();

    CCustomFields target(NewFieldsPath(), false, nullptr);
    // The target starts with a record of its own, to show that CopyFrom replaces what was there
    // instead of adding to it.
    AppendField(target, "old", "value");
    target.CopyFrom(source);
    EXPECT_EQ(RecordNames(target), (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(target.GetAt(0).IsHtml());
    EXPECT_EQ(target.GetAt(1).GetValue(), "gamma");
}

// The columns hold as many characters in every script: a name of 64, a value of 4,096.
TEST(CCustomFieldTest, LongValuesAreCutToTheColumnsCharacters)
{
    // Takes a string because one character can be several bytes of UTF-8, which the repeating
    // constructor of std::string cannot handle.
    const auto repeated = [](const std::string& character, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += character;
        return text;
    };
    CCustomFields records(NewFieldsPath(), false, nullptr);
    // These characters take 1, 2, 3 and 4 bytes in UTF-8. A limit of 64 counted in bytes would
    // leave only 16 of the last one, so equal results for all four show that whole characters are
    // counted.
    for (const std::string character : {"n", "\u0416", "\u540D", "\U0001F600"}) {
        AppendField(records, repeated(character, 70), repeated(character, 5000));
        CCustomField field = records.GetAt(records.GetCount() - 1);
        EXPECT_EQ(field.GetName(), repeated(character, 64)) << character;
        EXPECT_EQ(field.GetValue(), repeated(character, 4096)) << character;
    }
}

} // namespace
