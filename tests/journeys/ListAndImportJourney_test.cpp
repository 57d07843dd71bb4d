// A list is made in the list sheet and filled from a file a spreadsheet wrote: a byte order mark,
// quoted commas, and names in the spreadsheet's Windows-1252 code page. The Subscribers page shows
// the thousand readers with their names readable, and exports them again.
#include "journeys/ProgramDriver.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace journeys {
namespace {

constexpr int kReaders = 1000;

// First names as a spreadsheet writes them in Windows-1252, and as the program must show them.
struct SpreadsheetName {
    const char* windows1252;
    const char* shown;
};
constexpr SpreadsheetName kNames[] = {
    {"Zo\xEB", "Zoë"}, {"Fran\xE7ois", "François"}, {"J\xFCrgen", "Jürgen"}, {"S\xF8ren", "Søren"}};

std::string ReaderAddress(int reader)
{
    char address[32];
    std::snprintf(address, sizeof address, "reader%04d@example.com", reader);
    return address;
}

std::filesystem::path WriteSpreadsheetExport(const std::filesystem::path& folder)
{
    std::string text = "\xEF\xBB\xBF\"Email\",\"Name\",\"Company, Dept\"\r\n";
    for (int reader = 0; reader < kReaders; ++reader)
        text += "\"" + ReaderAddress(reader) + "\",\"" +
                kNames[reader % std::size(kNames)].windows1252 + " Reader" +
                std::to_string(reader) + "\",\"Acme, Inc. \"\"Unit " + std::to_string(reader % 7) +
                "\"\"\"\r\n";
    const std::filesystem::path file = folder / "subscribers.csv";
    testsupport::WriteFileBytes(file, text);
    return file;
}

// The mapping grid lists the file's columns by name; the target of the column called `column`.
QString TargetOfColumn(RunningProgram& program, const QString& column)
{
    const QJsonObject grid =
        program.Request({{"op", "state"}, {"target", "importMembersDialog/mappingGrid"}});
    const QJsonArray rows = grid["state"].toObject()["cells"].toArray();
    for (int row = 0; row < rows.size(); ++row)
        if (rows[row].toArray().first().toString() == column)
            return "importMembersDialog/target" + QString::number(row);
    ADD_FAILURE() << "the import dialog does not list the column " << column.toStdString();
    return {};
}

void ImportSpreadsheet(RunningProgram& program, const std::filesystem::path& file)
{
    program.Request(
        {{"op", "tab"}, {"target", "listPropertySheet/pages"}, {"text", "Subscribers"}});
    program.WaitForWidget("subscribersPage");
    program.Click("subscribersPage/importFromFile");
    ChooseFile(program, file, "Open");
    program.WaitForWidget("importMembersDialog/ok");
    program.CheckWindow("importMembersDialog", "import-dialog.png");
    for (const auto& [column, field] : {std::pair{"Email", "Email"}, {"Name", "Full-Name"}})
        program.Request(
            {{"op", "settext"}, {"target", TargetOfColumn(program, column)}, {"text", field}});
    program.Click("importMembersDialog/ok");
}

bool ShowsEveryReader(const QJsonObject& count)
{
    return count["text"].toString() == QString::number(kReaders);
}

TEST(ListAndImportJourney, ListTakesASpreadsheetsSubscribersAndExportsThem)
{
    Home home;
    home.MarkSetUp();
    const std::filesystem::path spreadsheet = WriteSpreadsheetExport(home.home);
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));

    SCOPED_TRACE("a new list filled from the spreadsheet's file");
    MakeMailingList(program, "Readers", [&] {
        program.CheckWindow("listPropertySheet", "list-sheet.png");
        ImportSpreadsheet(program, spreadsheet);
        ASSERT_TRUE(program.WaitUntil("subscribersPage/subscriberCount", &ShowsEveryReader))
            << "the import did not reach the Subscribers page";
    });
    ASSERT_EQ(FirstColumn(program, "listIconView"), QStringList{"Readers"});

    SCOPED_TRACE("the stored list shows its readers");
    program.Click("actionEdit");
    program.WaitForWidget("listPropertySheet/pages");
    program.Request(
        {{"op", "tab"}, {"target", "listPropertySheet/pages"}, {"text", "Subscribers"}});
    ASSERT_TRUE(program.WaitUntil("subscribersPage/subscriberCount", &ShowsEveryReader))
        << "the sheet's OK did not store the readers";
    const QJsonArray rows =
        program.Request({{"op", "state"}, {"target", "subscribersPage/subscribers"}})["state"]
            .toObject()["cells"]
            .toArray();
    ASSERT_GE(rows.size(), int(std::size(kNames)));
    for (int reader = 0; reader < int(std::size(kNames)); ++reader) {
        const QJsonArray row = rows[reader].toArray();
        EXPECT_EQ(row[0].toString().toStdString(), ReaderAddress(reader));
        EXPECT_EQ(row[1].toString().toStdString(), kNames[reader].shown);
        EXPECT_EQ(row[2].toString().toStdString(), "Reader" + std::to_string(reader));
    }
    program.CheckWindow("listPropertySheet", "subscribers-page.png");

    SCOPED_TRACE("export");
    const std::filesystem::path exported = home.home / "readers.csv";
    program.Click("subscribersPage/export");
    ChooseFile(program, exported, "Save");
    ASSERT_TRUE(program.WaitUntil("subscribersPage", [&exported](const QJsonObject&) {
        return std::filesystem::exists(exported);
    })) << "nothing was exported";
    program.WaitForWidget("listPropertySheet/cancel");
    program.Click("listPropertySheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    const std::string text = testsupport::ReadFileBytes(exported);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kReaders + 1)
        << "a header and a line a reader";
    for (int reader : {0, 1, 2, 3, kReaders - 1})
        EXPECT_NE(text.find(ReaderAddress(reader) + "," + kNames[reader % std::size(kNames)].shown +
                            ",Reader" + std::to_string(reader) + ","),
                  std::string::npos)
            << ReaderAddress(reader);

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
