// The subscriber export's CSV writer against cells a spreadsheet would run as formulas, what the
// program's own import reads back from it, and the mode of the file it leaves under different
// umasks.
#include "editors/CsvFileWriter.h"

#include "importexport/SourceDetection.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

struct CellCase {
    const char* name;
    std::string cell;
    std::string written;
};

TEST(CsvFileWriterTest, CellsThatStartLikeAFormulaAreWrittenAsText)
{
    const std::vector<CellCase> cases = {
        {"equals", "=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"plus", "+1+2", "'+1+2"},
        {"minus", "-2+3", "'-2+3"},
        {"at", "@SUM(A1)", "'@SUM(A1)"},
        {"tab", "\t=1", "'\t=1"},
        {"carriage return", "\r=1", "\"'\r=1\""},
        {"equals with a comma", "=1,2", "\"'=1,2\""},
        {"formula later in the cell", "a=1", "a=1"},
        {"apostrophe before a formula", "'=1", "''=1"},
        {"apostrophes before a line feed", "''\nx", "\"'''\r\nx\""},
        {"quotes alone", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"apostrophe before text", "'abc", "'abc"},
        {"plain address", "ann@x.org", "ann@x.org"},
        {"empty", "", ""},
    };
    for (const CellCase& test : cases) {
        EXPECT_EQ(CsvLineBytes({test.cell, "next"}), test.written + ",next\r\n") << test.name;
        EXPECT_EQ(CsvLineBytes({"first", test.cell}), "first," + test.written + "\r\n")
            << test.name;
    }
}

// The guard is the export's alone: the import takes it off, so every cell reads back as it was,
// save the line ends that the export writes as CR LF and the import reads as LF. Backslashes
// read back as written.
TEST(CsvFileWriterTest, AnExportImportsBackAsTheSameValues)
{
    struct RoundTrip {
        std::string cell;
        std::string read;
    };
    const std::vector<RoundTrip> cells = {
        // The "Other" CSV format reads a backslash as an escape; the export is not that
        // format, and the first rows decide the format.
        {"Jo\\hn", "Jo\\hn"},
        {"C:\\new", "C:\\new"},
        {"ends in\\", "ends in\\"},
        {"\\\"quoted\\\"", "\\\"quoted\\\""},
        {"a\\,b", "a\\,b"},
        {"=HYPERLINK(\"http://x\")", "=HYPERLINK(\"http://x\")"},
        {"+49 30 1234", "+49 30 1234"},
        {"-2+3", "-2+3"},
        {"@SUM(A1)", "@SUM(A1)"},
        {"\t=1", "\t=1"},
        {"=1,2;3", "=1,2;3"},
        {"'=1", "'=1"},
        {"''-5", "''-5"},
        {"'plain", "'plain"},
        {"'", "'"},
        {"a=1", "a=1"},
        {"", ""},
        {"=1\nsecond line", "=1\nsecond line"},
        {"\r\n=1", "\n=1"},
        {"\r=1", "\n=1"},
        {"'\nx", "'\nx"},
    };
    const auto path = testsupport::MakeScratchFolder("csvroundtrip") / "members.csv";
    {
        CsvFileWriter file(path);
        for (std::size_t row = 0; row < cells.size(); ++row)
            file.WriteLine(std::vector<std::string>{"member" + std::to_string(row) + "@example.org",
                                                    cells[row].cell});
        file.Commit();
    }
    const auto source = Import::DetectSource(path.string());
    for (std::size_t row = 0; row < cells.size(); ++row) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(source->ReadNext());
        EXPECT_EQ(
            source->GetFields(),
            (Import::Fields{"member" + std::to_string(row) + "@example.org", cells[row].read}));
    }
    EXPECT_FALSE(source->ReadNext());
}

TEST(CsvFileWriterTest, TheFileIsNeverWiderThanThisUsersOwnAndFollowsTheUmask)
{
    const auto folder = testsupport::MakeScratchFolder("csvmode");
    struct ModeCase {
        mode_t umask;
        mode_t expected;
    };
    for (const ModeCase test : {ModeCase{000, 0600}, ModeCase{022, 0600}, ModeCase{077, 0600},
                                ModeCase{0277, 0400}}) {
        const auto path = folder / ("out-" + std::to_string(test.umask) + ".csv");
        testsupport::WriteFileBytes(path, "old");
        chmod(path.c_str(), 0644);
        const mode_t previous = umask(test.umask);
        {
            CsvFileWriter file(path);
            file.WriteLine(std::vector<std::string>{"a", "b"});
            file.Commit();
        }
        umask(previous);
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, test.expected) << "umask " << test.umask;
        EXPECT_EQ(testsupport::ReadFileBytes(path), "a,b\r\n");
    }
}

} // namespace
