/*
 * Checks the text file importers through the registry, from raw bytes in a scratch file to the
 * records read. The parse table covers well-formed files and errors that end the reading; the
 * hostile table covers broken records, after which the reading goes on. The last two tests cover
 * counting, rewinding, and the checks made on names and paths. A record is a list of UTF-8 fields
 * whatever the encoding of the file.
 */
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

// These names are the registry's keys and must match it exactly; an unknown name makes Create
// throw.
const std::string kExcel = "CSV Text File (Excel)";
const std::string kOther = "CSV Text File (Other)";
const std::string kTab = "Tab-Delimited";

std::string WriteImportFile(const std::string& bytes)
{
    const auto path = testsupport::MakeScratchFolder("import") / "file.csv";
    testsupport::WriteFileBytes(path, bytes);
    return path.string();
}

// Reads from the current position to the end, so it returns only what is left unless the source
// was rewound. Exceptions pass through to the caller.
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
    // No value means that the file must be read to its end without an error.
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
    {"excel formula guard taken off", kExcel, "'=1,'x,''-5,\"'\r\n@A\",'\t=1,'\n",
     {{"=1", "'x", "'-5", "\n@A", "\t=1", "'"}}, {}},
    {"other formula guard taken off", kOther, "'+1;'@x;a'=b\n", {{"+1", "@x", "a'=b"}}, {}},
    {"tab keeps apostrophes", kTab, "'=1\t'-2\n", {{"'=1", "'-2"}}, {}},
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
        // The first error ends the reading, but the records read before it stay in the list and
        // are compared too.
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

// Hostile or damaged files: each broken record is reported once with its line and passed over;
// every whole record around it is read, none is merged into another.
struct HostileCase {
    const char* name;
    std::string format;
    std::string bytes;
    Records records;
    // The messages in the order in which they are met, each with the line where the broken record
    // starts.
    std::vector<std::string> broken;
};

std::string LongText(std::size_t size)
{
    return std::string(size, 'x');
}

// Each copy gets a line end. LinesOf(LongText(1000), 1100) is 1,101,100 bytes, just over the limit
// of 1 MB (1,048,576).
std::string LinesOf(const std::string& line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

Records RecordsOf(const Fields& record, int count)
{
    return Records(static_cast<std::size_t>(count), record);
}

// Takes the first list by value, so it can be extended and returned without touching the caller's.
Records Joined(Records first, const Records& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const std::vector<HostileCase> kHostileCases = {
    {"stray quote at a cell's start, a quoted cell later", kExcel,
     "a@x.de,Ann\n\"b@x.de,Bob\nc@x.de,\"Acme, Inc.\",x\nd@x.de,Dee\n",
     {{"a@x.de", "Ann"}, {"c@x.de", "Acme, Inc.", "x"}, {"d@x.de", "Dee"}},
     {"A quote is not closed (line 2)"}},
    {"stray quote inside a cell", kExcel, "a@x.de,O\"Brien\nb@x.de,Bob\n",
     {{"b@x.de", "Bob"}}, {"A quote is not closed (line 1)"}},
    {"stray quote and no quote after it", kExcel, "\"a@x.de\nb@x.de\nc@x.de",
     {{"b@x.de"}, {"c@x.de"}}, {"A quote is not closed (line 1)"}},
    {"a quote on every line", kExcel, "\"a\n\"b\n\"c\nd@x.de\n", {{"d@x.de"}},
     {"A quote is not closed (line 1)", "A quote is not closed (line 2)",
      "A quote is not closed (line 3)"}},
    {"lone CR ends a line", kExcel, "a@x.de\rb@x.de\r\nc@x.de\rd@x.de",
     {{"a@x.de"}, {"b@x.de"}, {"c@x.de"}, {"d@x.de"}}, {}},
    {"lone CR inside a quoted cell", kExcel, "\"x\ry\",a@x.de\rb@x.de\r",
     {{"x\ny", "a@x.de"}, {"b@x.de"}}, {}},
    {"row over 1 MB", kExcel, "a@x.de\n" + LongText(3 * 1024 * 1024) + "\nb@x.de\n",
     {{"a@x.de"}, {"b@x.de"}}, {"The row is longer than 1 MB (line 2)"}},
    {"quoted cell still open after 1 MB", kExcel,
     "\"open\n" + LinesOf(LongText(1000), 1100) + "end\",a@x.de\nb@x.de\n",
     Joined(RecordsOf({LongText(1000)}, 1100), {{"b@x.de"}}),
     {"A quote is not closed (line 1)", "A quote is not closed (line 1102)"}},
    {"other CSV: a quote open at the line end", kOther, "a@x.de,\"Ann\nb@x.de\n",
     {{"b@x.de"}}, {"A quote is not closed (line 1)"}},
    {"other CSV: an escaped quote is no quote", kOther, "a@x.de,\\\"Ann\n",
     {{"a@x.de", "\"Ann"}}, {}},
    {"tab: quotes are text", kTab, "\"a@x.de\tAnn\nb@x.de\n",
     {{"\"a@x.de", "Ann"}, {"b@x.de"}}, {}},
    {"NUL and control bytes stay in their cell", kExcel, std::string("a\0b,\x01\n", 6),
     {{std::string("a\0b", 3), "\x01"}}, {}},
    // The file is read in blocks of 256 KB: the CR LF after the first line straddles the first
    // block's end, and counts as one line end, so the stray quote is on line 3.
    {"CR LF across a block of the reader", kExcel,
     LongText(256 * 1024 - 1) + "\r\nb@x.de\r\n\"open\r\nc@x.de\r\n",
     {{LongText(256 * 1024 - 1)}, {"b@x.de"}, {"c@x.de"}}, {"A quote is not closed (line 3)"}},
};

TEST(TextFileSources, HostileFilesLoseNoWholeRecord)
{
    const Import::SourceRegistry registry;
    for (const auto& testCase : kHostileCases) {
        SCOPED_TRACE(testCase.name);
        const auto source = registry.Create(testCase.format, WriteImportFile(testCase.bytes));
        Records records;
        std::vector<std::string> broken;
        // Unlike the parse test, this goes on after an error. It ends only when ReadNext returns
        // false, so each failed read must move past its record, or the loop would never finish.
        for (;;) {
            try {
                if (!source->ReadNext())
                    break;
                records.push_back(source->GetFields());
            } catch (const Import::BrokenRecord& error) {
                broken.push_back(error.what());
            }
        }
        EXPECT_EQ(records, testCase.records);
        EXPECT_EQ(broken, testCase.broken);
        // Broken records count as well: the first row has three whole records and one broken, so
        // four.
        EXPECT_EQ(source->GetRecordCount(),
                  static_cast<int>(testCase.records.size() + testCase.broken.size()));
    }
}

// The file has a byte-order mark, an empty line, mixed line ends, a quoted line end and no final
// line end, and still holds exactly four records.
TEST(TextFileSources, RecordCountKeepsThePositionAndRewindStartsAgain)
{
    const auto path = WriteImportFile("\xEF\xBB\xBF" "a@b.de\n\nc@d.de\r\n\"x\ny\"\ne@f.de");
    const auto source = Import::SourceRegistry().Create(kExcel, path);
    ASSERT_TRUE(source->ReadNext());
    // Asked after the first read, the count already covers the whole file, and the next read must
    // still return the second record.
    EXPECT_EQ(source->GetRecordCount(), 4); // the quoted line end joins two lines into one
    ASSERT_TRUE(source->ReadNext());
    EXPECT_EQ(source->GetFields(), Fields{"c@d.de"});
    ReadAll(*source);
    EXPECT_EQ(source->GetRecordCount(), 4);
    EXPECT_FALSE(source->ReadNext()); // still at the end
    // Rewinding works from the end of the file too, and the mark is skipped again, since the first
    // field comes back without it.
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
    // Compares the complete message. A missing exception is recorded without stopping the test, so
    // the remaining checks still run.
    const auto expectError = [](const std::function<void()>& work, const std::string& text) {
        try {
            work();
            ADD_FAILURE() << "no error, expected " << text;
        } catch (const Import::Exception& error) {
            EXPECT_EQ(error.what(), text);
        }
    };
    // Uses a file that exists, so that only the unknown name can be the cause.
    expectError([&] { registry.Create("Fixed Width", existing); }, "Unsupported import source.");
    expectError([&] { registry.Create(kTab, missing); }, "File not found.");
    // A folder counts as not found here, whereas CheckFile below reports denied access for the
    // same path.
    expectError([&] { registry.Create(kExcel, folder); }, "File not found.");
    expectError([&] { Import::CheckFile(missing); }, "No such file.");
    expectError([&] { Import::CheckFile(folder.string()); }, "Access denied trying to open file.");
    // On success CheckFile hands the path back unchanged.
    EXPECT_EQ(Import::CheckFile(existing), existing);
}

} // namespace
