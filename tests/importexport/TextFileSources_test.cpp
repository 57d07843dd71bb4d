#include "importexport/ImportException.h"
#include "importexport/SourceRegistry.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Import::Fields;
using Records = std::vector<Fields>;

const std::string kExcel = "CSV Text File (Excel)";
const std::string kOther = "CSV Text File (Other)";
const std::string kTab = "Tab-Delimited";

std::string WriteImportFile(const std::string& bytes)
{
    const auto path = testsupport::MakeScratchFolder("import") / "file.csv";
    testsupport::WriteFileBytes(path, bytes);
    return path.string();
}

Records ReadAll(Import::Source& source)
{
    Records records;
    while (source.ReadNext())
        records.push_back(source.GetFields());
    return records;
}

struct ParseCase {
    const char* name;
    std::string format;
    std::string bytes;
    Records records;            // read before the error, or all of them
    std::optional<std::string> error;
};

const std::vector<ParseCase> kParseCases = {
    {"excel doubled quotes", kExcel, "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}, {}},
    {"excel windows path", kExcel, "C:\\dir\\file.txt,x\n", {{"C:\\dir\\file.txt", "x"}}, {}},
    {"excel empty quoted cell", kExcel, "a,\"\",b\n", {{"a", "", "b"}}, {}},
    {"excel cell of one quote", kExcel, "\"\"\"\"\n", {{"\""}}, {}},
    {"excel multi-line note, CR LF", kExcel,
     "a@b.de,\"first line\r\nsecond, line\",after\r\nc@d.de,x,y\r\n",
     {{"a@b.de", "first line\nsecond, line", "after"}, {"c@d.de", "x", "y"}}, {}},
    {"excel quote mid-cell", kExcel, "ab\"c,d\"e\n", {{"abc,de"}}, {}},
    {"excel semicolons, LF, no last line end", kExcel, "a;b\nc;d", {{"a", "b"}, {"c", "d"}}, {}},
    {"excel byte-order mark", kExcel, "\xEF\xBB\xBF" "a@b.de,x\n", {{"a@b.de", "x"}}, {}},
    {"excel windows-1252 kept apart from utf-8", kExcel, "M\xFCller,M\xC3\xBCller\n",
     {{"M\xC3\xBCller", "M\xC3\xBCller"}}, {}},
    {"excel utf-16 with its mark", kExcel,
     std::string("\xFF\xFE" "a\0,\0\xFC\0\r\0\n\0", 12), {{"a", "\xC3\xBC"}}, {}},
    {"one blank is a field, empty lines skipped", kExcel, "\n \n\r\n", {{" "}}, {}},
    {"other separators and quotes", kOther, "a@b.de;Jo,Doe\n \"Doe, Jo\",a@b.de\n",
     {{"a@b.de", "Jo", "Doe"}, {" Doe, Jo", "a@b.de"}}, {}},
    {"other escapes", kOther, "a\\nb,c\\;d,\\\"e\\\\\n", {{"a\nb", "c;d", "\"e\\"}}, {}},
    {"other trailing separator", kOther, "a,\n", {{"a", ""}}, {}},
    {"other windows path", kOther, "ok\nC:\\dir\n", {{"ok"}},
     "It is not the right file format: unknown escape sequence (line 2)"},
    {"other final backslash", kOther, "ok\n\nx\\\n", {{"ok"}},
     "It is not the right file format: cannot end with escape (line 3)"},
    {"tab empty cells kept", kTab, "a\t\tb\n\tc\t\n", {{"a", "", "b"}, {"", "c", ""}}, {}},
    {"tab keeps commas and quotes", kTab, "a,b\t\"c\"\r\n", {{"a,b", "\"c\""}}, {}},
};

TEST(TextFileSources, ParseTable)
{
    const Import::SourceRegistry registry;
    for (const auto& testCase : kParseCases) {
        SCOPED_TRACE(testCase.name);
        const auto source = registry.Create(testCase.format, WriteImportFile(testCase.bytes));
        Records records;
        std::optional<std::string> error;
        try {
            while (source->ReadNext())
                records.push_back(source->GetFields());
        } catch (const Import::Exception& caught) {
            error = caught.what();
        }
        EXPECT_EQ(records, testCase.records);
        EXPECT_EQ(error, testCase.error);
    }
}

TEST(TextFileSources, RecordCountKeepsThePositionAndRewindStartsAgain)
{
    const auto path = WriteImportFile("\xEF\xBB\xBF" "a@b.de\n\nc@d.de\r\n\"x\ny\"\ne@f.de");
    const auto source = Import::SourceRegistry().Create(kExcel, path);
    ASSERT_TRUE(source->ReadNext());
    EXPECT_EQ(source->GetRecordCount(), 4); // the quoted line end joins two lines into one
    ASSERT_TRUE(source->ReadNext());
    EXPECT_EQ(source->GetFields(), Fields{"c@d.de"});
    ReadAll(*source);
    EXPECT_EQ(source->GetRecordCount(), 4);
    EXPECT_FALSE(source->ReadNext()); // still at the end
    source->Rewind();
    EXPECT_EQ(ReadAll(*source),
              (Records{{"a@b.de"}, {"c@d.de"}, {"x\ny"}, {"e@f.de"}}));
}

TEST(TextFileSources, RegistryAndFileChecks)
{
    const Import::SourceRegistry registry;
    EXPECT_EQ(registry.GetNames(), (std::vector<std::string>{kExcel, kOther, kTab}));

    const auto folder = testsupport::MakeScratchFolder("checks");
    const auto missing = (folder / "missing.csv").string();
    const auto existing = WriteImportFile("a\n");
    const auto expectError = [](const std::function<void()>& work, const std::string& text) {
        try {
            work();
            ADD_FAILURE() << "no error, expected " << text;
        } catch (const Import::Exception& error) {
            EXPECT_EQ(error.what(), text);
        }
    };
    expectError([&] { registry.Create("Fixed Width", existing); }, "Unsupported import source.");
    expectError([&] { registry.Create(kTab, missing); }, "File not found.");
    expectError([&] { registry.Create(kExcel, folder); }, "File not found.");
    expectError([&] { Import::CheckFile(missing); }, "No such file.");
    expectError([&] { Import::CheckFile(folder.string()); }, "Access denied trying to open file.");
    EXPECT_EQ(Import::CheckFile(existing), existing);
}

} // namespace
