/*
 * Runs whole imports from a file on disk through a source, the editor and a MemberImportTarget
 * into a member collection stored in SQLite. One test follows 1000 spreadsheet-like rows to the
 * end and then reopens the file to find its mapping again. The other breaks off at a bad row and
 * checks what remains. Both also check that the progress state is back at depth 0 afterwards.
 */
#include "importexport/ImportException.h"
#include "importexport/MemberImport.h"
#include "importexport/SourceDetection.h"
#include "importexport/SourceRegistry.h"
#include "importexport/SqliteMappingRepository.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Import::ColumnMap;

const std::string kUmlautName = "M\xC3\xBCller";

// Checks, record by record, that the wait window's step is under way with the expected total.
struct ProgressProbe : Import::ImportEditorView {
    void ShowColumns(const ColumnMap&, const ColumnMap&, bool) override {}
    void BeginImport(int) override {}
    void ImportRecord(const ColumnMap&) override
    {
        const auto state = GetWaitProgressState();
        EXPECT_EQ(state.depth, 1);
        EXPECT_EQ(state.total, expectedTotal);
        // The count lets the test prove that the checks above ran; with no record handed on they
        // would pass unnoticed.
        ++records;
    }
    void EndImport() override {}
    int expectedTotal = 0;
    int records = 0;
};

struct Row {
    std::string first, last, company, note;
};

std::string Email(int i)
{
    return "user" + std::to_string(i) + "@example.com";
}

// As a spreadsheet saves it: a byte-order mark, CR LF, quoted cells with commas and line ends,
// and every other surname in the Windows code page.
std::string SpreadsheetFile(int rows, std::map<std::string, Row>& expected)
{
    // The literal is split after the byte-order mark because a hex escape takes in every hex digit
    // that follows: the E of Email would become part of the last byte.
    std::string file = "\xEF\xBB\xBF" "Email,First Name,Last Name,Company,Note\r\n";
    for (int i = 0; i < rows; ++i) {
        // True for rows 7, 107 and so on up to 907, ten in a file of 1000.
        const bool multiLine = i % 100 == 7;
        const std::string company = "Acme, Inc. " + std::to_string(i);
        // The expected note has a bare LF where the file has CR LF inside the quotes, so the
        // import must convert line ends within a cell as well. The doubled quotes in the file
        // stand for single ones here.
        const std::string note = multiLine ? "call first\nthen \"write\"" : "note " + std::to_string(i);
        // Odd rows hold the surname with the single byte FC, even rows hold it in UTF-8. Both are
        // expected as UTF-8, so the encoding has to be settled below the level of the whole file.
        file += Email(i) + ",Ann" + std::to_string(i) + "," +
                (i % 2 ? std::string("M\xFCller") : kUmlautName) + ",\"" + company + "\",";
        file += multiLine ? "\"call first\r\nthen \"\"write\"\"\"" : note;
        file += "\r\n";
        expected[Email(i)] = {"Ann" + std::to_string(i), kUmlautName, company, note};
    }
    return file;
}

class MemberImportTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both tests share the process's data folder: each imports into a list of its own.
        for (const auto& field : {"Company", "Notes"}) {
            if (!members_.HasCustomField(field))
                members_.AddCustomField(field);
        }
    }

    std::string WriteImportFile(const std::string& bytes)
    {
        const auto path = testsupport::MakeScratchFolder("import") / "subscribers.csv";
        testsupport::WriteFileBytes(path, bytes);
        return path.string();
    }

    // Keyed by address, so two members with the same one would merge into a single entry; the
    // separate check of Count rules that out.
    std::map<std::string, Row> StoredMembers()
    {
        std::map<std::string, Row> stored;
        for (const auto id : members_.GetIds()) {
            const auto member = members_.Load(id);
            stored[member->GetEmail()] = {member->GetFirstName(), member->GetLastName(),
                                          member->GetCustomField("Company"),
                                          member->GetCustomField("Notes")};
        }
        return stored;
    }

    // Declared before members_, which is built on it and must be destroyed first.
    MemberDaemon::SqliteMemberMapper mapper_{testsupport::DataFolder() / "members.db3", nullptr};
    MemberDaemon::MemberRecordCollection members_{testing::UnitTest::GetInstance()->current_test_info()->name(), mapper_};
    const std::filesystem::path importDb_ = testsupport::DataFolder() / "import.db3";
};

// The comparison of two maps finds this operator through the namespace of Row, so it has to stay
// in the same one.
bool operator==(const Row& a, const Row& b)
{
    return a.first == b.first && a.last == b.last && a.company == b.company && a.note == b.note;
}

TEST_F(MemberImportTest, SpreadsheetRowsBecomeMembersAndTheMappingIsRemembered)
{
    std::map<std::string, Row> expected;
    const auto path = WriteImportFile(SpreadsheetFile(1000, expected));
    const ColumnMap mapping{{"Email", "Email"}, {"First Name", "First-Name"},
                            {"Last Name", "Last-Name"}, {"Company", "Company"}, {"Note", "Notes"}};
    {
        const auto source = Import::DetectSource(Import::CheckFile(path));
        Import::ImportEditor editor(*source);
        // Set before the mappings, since a change of the header setting clears them.
        editor.SetFirstRowIsHeader(Import::FirstRecordIsHeader(path));
        for (const auto& [column, target] : mapping)
            editor.SetMapping(column, target);
        Import::MemberImportTarget target(members_);
        ProgressProbe probe;
        probe.expectedTotal = 1000;
        editor.AttachView(probe);
        Import::SqliteMappingRepository repository(importDb_);
        // Does the import and also stores the mapping under the path, the key used for loading it
        // again below.
        Import::RunMemberImport(editor, target, path, repository);
        EXPECT_EQ(probe.records, 1000);
    }
    EXPECT_EQ(GetWaitProgressState().depth, 0);
    EXPECT_EQ(members_.Count(), 1000);
    EXPECT_TRUE(StoredMembers() == expected);

    // Opened again for the same path, the file shows its columns with the remembered mapping.
    const auto source = Import::DetectSource(Import::CheckFile(path));
    // A new editor starts without a mapping, so the equality below shows that the repository
    // supplied it.
    Import::ImportEditor editor(*source);
    Import::SqliteMappingRepository repository(importDb_);
    editor.LoadMapping(path, repository);
    EXPECT_EQ(editor.GetMapping(), mapping);
}

TEST_F(MemberImportTest, AnErrorMidFileEndsTheProgressKeepsEarlierRowsAndStoresNoMapping)
{
    std::string file;
    for (int i = 0; i < 600; ++i)
        file += Email(i) + (i == 500 ? ",C:\\Users\\x" : ",Ann") + "\n";
    const auto path = WriteImportFile(file);
    // Chosen by its registered name instead of by detection, so that the test runs on a reader
    // that treats a backslash as an escape.
    const auto source = Import::SourceRegistry().Create("CSV Text File (Other)", path);
    Import::ImportEditor editor(*source);
    editor.SetFirstRowIsHeader(false);
    editor.SetMapping("Column #1", "Email");
    Import::MemberImportTarget target(members_);
    Import::SqliteMappingRepository repository(importDb_);
    try {
        Import::RunMemberImport(editor, target, path, repository);
        ADD_FAILURE() << "the run went through";
    } catch (const Import::Exception& error) {
        EXPECT_STREQ(error.what(), "It is not the right file format: unknown escape sequence (line 501)");
    }
    EXPECT_EQ(GetWaitProgressState().depth, 0);
    EXPECT_EQ(members_.Count(), 500);
    // User 499 is the last row before the error; finding it shows that rows just ahead of the
    // failure are not lost with it.
    EXPECT_EQ(members_.FindIdsByEmail(Email(499)).size(), 1u);
    EXPECT_TRUE(repository.Load(path).empty());
}

} // namespace
