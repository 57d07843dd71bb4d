/*
 * Drives ImportEditor over small scratch CSV files and checks what reaches a recording view:
 * columns with a sample value, the mapping, and the translated records. Each view test attaches
 * the view before it calls Refresh or Import, because those calls deliver the results. The last
 * two tests cover the mapping repository, first alone across a reopen, then through the editor's
 * save and load.
 */
#include "importexport/ImportEditor.h"
#include "importexport/ImportException.h"
#include "importexport/SqliteMappingRepository.h"
#include "importexport/TextFileSources.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Import::ColumnMap;

std::string WriteImportFile(const std::string& bytes)
{
    const auto path = testsupport::MakeScratchFolder("editor") / "file.csv";
    testsupport::WriteFileBytes(path, bytes);
    return path.string();
}

// ShowColumns overwrites the earlier state, so a test sees the latest Refresh, while events and
// records pile up until cleared. Records go to a list of their own, so events pins begin and end
// but not where the records fall between them.
struct RecordingView : Import::ImportEditorView {
    void ShowColumns(const ColumnMap& shownColumns, const ColumnMap& shownMapping,
                     bool header) override
    {
        columns = shownColumns;
        mapping = shownMapping;
        firstRowIsHeader = header;
    }
    void BeginImport(int recordCount) override { events.push_back("begin " + std::to_string(recordCount)); }
    void ImportRecord(const ColumnMap& record) override { records.push_back(record); }
    void EndImport() override { events.push_back("end"); }

    ColumnMap columns, mapping;
    bool firstRowIsHeader = false;
    std::vector<std::string> events;
    std::vector<ColumnMap> records;
};

TEST(ImportEditor, ColumnsFromTheHeaderWithASample)
{
    Import::ExcelCsvFileSource source(
        WriteImportFile(" , \nEmail,Name,Email\n a@b.de ,Ann,c@d.de,extra\n"));
    Import::ImportEditor editor(source);
    RecordingView view;
    editor.AttachView(view);
    editor.SetMapping("Email(2)", "Email");
    editor.Refresh();
    EXPECT_EQ(view.columns, (ColumnMap{{"Email(1)", "a@b.de"}, {"Name", "Ann"},
                                       {"Email(2)", "c@d.de"}, {"Column #4", "extra"}}));
    EXPECT_EQ(view.mapping, (ColumnMap{{"Email(2)", "Email"}}));
    EXPECT_TRUE(view.firstRowIsHeader);

    // Turning the header off drops the mapping, whose column names no longer exist. The former
    // header line becomes the sample, and as it has three cells, Column #4 disappears.
    editor.SetFirstRowIsHeader(false);
    EXPECT_TRUE(editor.GetMapping().empty());
    editor.Refresh();
    EXPECT_EQ(view.columns, (ColumnMap{{"Column #1", "Email"}, {"Column #2", "Name"},
                                       {"Column #3", "Email"}}));
    EXPECT_FALSE(view.firstRowIsHeader);
}

TEST(ImportEditor, ProposedMappingComesFromTheHeaderUnlessOneIsRemembered)
{
    const std::vector<std::string> fields = {"Email", "First-Name", "Last-Name", "Full-Name"};
    // EMAIL matches the field Email despite its case, Name is matched to Full-Name, and Phone has
    // no counterpart and stays unmapped.
    Import::ExcelCsvFileSource source(WriteImportFile(" , \nName,EMAIL,Phone\nAnn,a@b.de,1\n"));
    Import::ImportEditor editor(source);
    RecordingView view;
    editor.AttachView(view);
    editor.ProposeMapping(fields);
    editor.Refresh();
    EXPECT_EQ(view.mapping, (ColumnMap{{"Name", "Full-Name"}, {"EMAIL", "Email"}}));
    EXPECT_EQ(view.columns, (ColumnMap{{"Name", "Ann"}, {"EMAIL", "a@b.de"}, {"Phone", "1"}}))
        << "the proposal leaves the sample where it was";

    SCOPED_TRACE("a remembered mapping");
    // One mapping is left, and that is enough to make ProposeMapping do nothing: Name does not
    // come back.
    editor.RemoveMapping("Name");
    editor.ProposeMapping(fields);
    EXPECT_EQ(editor.GetMapping(), (ColumnMap{{"EMAIL", "Email"}}));

    SCOPED_TRACE("no header row");
    editor.SetFirstRowIsHeader(false);
    editor.ProposeMapping(fields);
    EXPECT_TRUE(editor.GetMapping().empty());
}

TEST(ImportEditor, ImportTranslatesEveryDataRecord)
{
    // Begin reports 4: Ann's row, the row of blank cells, Bob's row and the last one; the header
    // and the empty line are not counted. A short row yields an empty Last-Name because Last is a
    // heading, but Extra appears only where a fourth cell exists, and the unknown column Missing
    // yields nothing.
    Import::ExcelCsvFileSource source(
        WriteImportFile("Email,First,Last\na@b.de,Ann\n , ,\nc@d.de,Bob,Doe,x\n\ne@f.de\n"));
    Import::ImportEditor editor(source);
    RecordingView view;
    editor.AttachView(view);
    editor.SetMapping("Email", "Email");
    editor.SetMapping("Last", "Last-Name");
    editor.SetMapping("Column #4", "Extra");
    editor.SetMapping("Missing", "Notes");
    editor.Import();
    // The blank line is counted (it holds characters) but never imported.
    EXPECT_EQ(view.events, (std::vector<std::string>{"begin 4", "end"}));
    EXPECT_EQ(view.records,
              (std::vector<ColumnMap>{{{"Email", "a@b.de"}, {"Last-Name", ""}},
                                      {{"Email", "c@d.de"}, {"Last-Name", "Doe"}, {"Extra", "x"}},
                                      {{"Email", "e@f.de"}, {"Last-Name", ""}}}));

    // The header line now counts as data, which makes four records. The old mappings are gone, so
    // each record carries the first column alone.
    editor.SetFirstRowIsHeader(false);
    editor.SetMapping("Column #1", "Email");
    view.records.clear();
    editor.Import();
    ASSERT_EQ(view.records.size(), 4u);
    EXPECT_EQ(view.records.front(), (ColumnMap{{"Email", "Email"}}));
}

TEST(ImportEditor, AnErrorEndsTheRunAndKeepsWhatWasHandedOn)
{
    // This source reads a backslash as the start of an escape, and the one in the third line is
    // not known to it. Counting still reaches 4; the failure comes while importing, after two
    // records, and EndImport is called all the same.
    Import::CsvFileSource source(WriteImportFile("a@b.de\nc@d.de\nC:\\x\ne@f.de\n"));
    Import::ImportEditor editor(source);
    editor.SetFirstRowIsHeader(false);
    editor.SetMapping("Column #1", "Email");
    RecordingView view;
    editor.AttachView(view);
    EXPECT_THROW(editor.Import(), Import::Exception);
    EXPECT_EQ(view.events, (std::vector<std::string>{"begin 4", "end"}));
    EXPECT_EQ(view.records.size(), 2u);
}

TEST(SqliteMappingRepository, RoundTrip)
{
    const auto path = testsupport::MakeScratchFolder("mappings") / "import.db3";
    const ColumnMap awkward{{"<Name> & \"Co\"", "First-Name"}, {"E-mail", "Email & <x>"}};
    {
        // The inner scope closes the first repository, so the checks below read what was stored in
        // the file. The second save for List.csv replaces the first instead of adding to it, and
        // list.csv is a separate key because case counts.
        Import::SqliteMappingRepository repository(path);
        EXPECT_TRUE(repository.Load("/never/saved.csv").empty());
        repository.Save("/data/List.csv", {{"old", "Email"}});
        repository.Save("/data/List.csv", awkward);
        repository.Save("/data/list.csv", {});
        repository.Save("/data/other.csv", {{"a", "b"}});
    }
    Import::SqliteMappingRepository reopened(path);
    EXPECT_EQ(reopened.Load("/data/List.csv"), awkward);
    EXPECT_TRUE(reopened.Load("/data/list.csv").empty());
    EXPECT_EQ(reopened.Load("/data/other.csv"), (ColumnMap{{"a", "b"}}));
}

TEST(SqliteMappingRepository, EditorLoadsAndSavesUnderTheKey)
{
    Import::SqliteMappingRepository repository(testsupport::MakeScratchFolder("m") / "import.db3");
    Import::ExcelCsvFileSource source(WriteImportFile("Email\na@b.de\n"));
    Import::ImportEditor editor(source);
    editor.SetMapping("Email", "Email");
    editor.SaveMapping("key", repository);
    // Setting a source clears the mapping, even if it is the same source, so what is found after
    // LoadMapping can only come from the repository.
    editor.SetSource(source);
    EXPECT_TRUE(editor.GetMapping().empty());
    editor.LoadMapping("key", repository);
    EXPECT_EQ(editor.GetMapping(), (ColumnMap{{"Email", "Email"}}));
}

} // namespace
