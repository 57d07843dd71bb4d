/*
 * Checks how the format of an import file is guessed from its bytes. Each test writes a small
 * file, lets DetectSource open it, and compares the class of the source it returns;
 * FirstRecordIsHeader is asked separately about the same path. LooksLikeEmail is tested on its
 * own.
 */
#include "importexport/SourceDetection.h"
#include "importexport/TextFileSources.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <vector>

namespace {

std::string WriteImportFile(const std::string& bytes)
{
    const auto path = testsupport::MakeScratchFolder("detect") / "file.txt";
    testsupport::WriteFileBytes(path, bytes);
    return path.string();
}

// One file with the source class and the header answer expected for it.
struct DetectionCase {
    const char* name;
    std::string bytes;
    std::type_index format;
    bool header;
};

// Excel CSV is also the answer for an empty file and for one without addresses. The UTF-16 text
// gives its length, 20 bytes, because its zero bytes would otherwise end the string early.
const std::vector<DetectionCase> kDetectionCases = {
    {"bare addresses", "a@b.de\nc@d.com\ne@f.info\n", typeid(Import::ExcelCsvFileSource), false},
    {"address, tab, name", "a@b.de\tAnn\nc@d.com\tBob\n", typeid(Import::TabDelimitedFileSource),
     false},
    {"header and rows", "Email,Name\na@b.de,Ann Lee\nc@d.com,Bob\n",
     typeid(Import::ExcelCsvFileSource), true},
    {"empty file", "", typeid(Import::ExcelCsvFileSource), false},
    {"no address anywhere", "a,b\nc,d\n", typeid(Import::ExcelCsvFileSource), true},
    {"byte-order mark before the first address", "\xEF\xBB\xBF" "a@b.de,Ann\r\nc@d.com,Bob\r\n",
     typeid(Import::ExcelCsvFileSource), false},
    {"utf-16 tab-delimited", std::string("\xFF\xFE" "a\0@\0b\0.\0d\0e\0\t\0A\0\n\0", 20),
     typeid(Import::TabDelimitedFileSource), false},
    {"addresses that stop after the header", "Email\na@b.de\nnone\n",
     typeid(Import::ExcelCsvFileSource), true},
};

TEST(SourceDetection, DetectionTable)
{
    for (const auto& testCase : kDetectionCases) {
        SCOPED_TRACE(testCase.name);
        const auto path = WriteImportFile(testCase.bytes);
        const auto source = Import::DetectSource(path);
        ASSERT_NE(source, nullptr);
        // Applied to a reference, typeid gives the class of the object itself, not the declared
        // base class.
        const auto& detected = *source;
        EXPECT_EQ(std::type_index(typeid(detected)), testCase.format);
        EXPECT_EQ(Import::FirstRecordIsHeader(path), testCase.header);
    }
}

// The "Other" CSV parser refuses a backslash before an ordinary character: that format is not
// the file's, and a spreadsheet format reads it, backslashes as they are.
TEST(SourceDetection, AFormatWhoseParserRefusesTheFirstRecordsIsNoCandidate)
{
    const auto path = WriteImportFile("a@b.de,C:\\x\nc@d.de,C:\\y\n");
    const auto source = Import::DetectSource(path);
    const auto& detected = *source;
    EXPECT_EQ(std::type_index(typeid(detected)), typeid(Import::ExcelCsvFileSource));
    // Detection must leave the source at its start: the first read still returns the first record.
    ASSERT_TRUE(source->ReadNext());
    EXPECT_EQ(source->GetFields(), (Import::Fields{"a@b.de", "C:\\x"}));
}

// The whole text must be an address, so a leading blank fails. The ending "info" passes, "museum"
// does not.
TEST(SourceDetection, LooksLikeEmail)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"a.b+c@example.info", true},  {"UPPER@EXAMPLE.DE", true}, {"a@example.museum", false},
        {" a@example.de", false},      {"a@example", false},       {"a b@example.de", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Import::LooksLikeEmail(text), expected) << text;
}

} // namespace
