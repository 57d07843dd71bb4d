// Commands that fail say why in a window, in words a person can act on, on a desktop where no
// program opens a page or a file: an import of a file its reader refuses shows the reader's
// objection, a report no browser shows opens in the program's own window, and a configuration
// file no editor opens is named with its path.
#include "journeys/ProgramDriver.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace journeys {
namespace {

// The "Other" CSV format reads a backslash as an escape, and "\d" is none it knows. The bad
// line comes after those the import dialog reads for its columns, so the import run meets it.
std::filesystem::path WriteFileTheOtherCsvReaderRefuses(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / "refused.csv";
    testsupport::WriteFileBytes(file, "Email,Name\n"
                                      "ann@example.org,Ann\n"
                                      "ben@example.org,Ben\n"
                                      "cy@example.org,Cy\n"
                                      "dan@example.org,C:\\dan\n");
    return file;
}

// The open message box's heading and its content, joined by a line feed.
std::string MessageBoxText(RunningProgram& program)
{
    program.WaitForWidget("messageBox");
    const QJsonObject box =
        program.Request({{"op", "state"}, {"target", "messageBox"}})["state"].toObject();
    return (box["text"].toString() + "\n" + box["content"].toString()).toStdString();
}

// The help window's browser shows a report: a page the program wrote.
bool ShowsAReport(const QJsonObject& browser)
{
    const QString page = browser["url"].toString();
    return browser["visible"].toBool() && page.startsWith("file://") && page.endsWith(".html");
}

TEST(CommandFailuresJourney, EachFailureIsSaidInAWindow)
{
    Home home;
    home.MarkSetUp();
    home.InstallDesktopWithoutPrograms();
    const std::filesystem::path refused = WriteFileTheOtherCsvReaderRefuses(home.home);
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));

    MakeMailingList(program, "Refusals", [&] {
        SCOPED_TRACE("Subscribers > Import > From file, read as other CSV");
        ShowTab(program, "listPropertySheet/pages", "Subscribers");
        program.WaitForWidget("subscribersPage/importFromFile");
        program.Click("subscribersPage/importFromFile");
        ChooseFile(program, refused, "Open");
        program.WaitForWidget("importMembersDialog/ok");
        Type(program, "importMembersDialog/format", "CSV Text File (Other)");
        Type(program, "importMembersDialog/target0", "Email"); // the grid's first column
        program.Click("importMembersDialog/ok");
        const std::string said = MessageBoxText(program);
        EXPECT_NE(said.find("It is not the right file format: unknown escape sequence (line 5)"),
                  std::string::npos)
            << said;
        program.CheckWindow("messageBox", "import-refused.png");
        program.Click("messageBox/OK");
        program.WaitForWidget("listPropertySheet/ok");

        SCOPED_TRACE("Reports > Subscriber report > View, with no browser");
        ShowTab(program, "listPropertySheet/pages", "Reports");
        program.Click("listReportsPage/viewSubscribers");
        program.WaitForWidget("memberReportDialog/ok");
        program.Click("memberReportDialog/ok");
        EXPECT_TRUE(program.WaitUntil("helpWindow/helpBrowser", &ShowsAReport))
            << "the report did not show in the program's window";
        EXPECT_EQ(program.WaitForWidget("helpWindow")["title"].toString().toStdString(),
                  "Pursuivo Help");
        program.ShowWindow("helpWindow", "close");
    });

    SCOPED_TRACE("Options > Other > Edit…, with no editor");
    program.Click("actionOptions");
    ShowTab(program, "optionsSheet/pages", "Other");
    program.WaitForWidget("optionsSheet/otherPage/editConfig");
    program.Click("optionsSheet/otherPage/editConfig");
    const std::string said = MessageBoxText(program);
    EXPECT_EQ(said, "No text editor opened the configuration file.\n"
                    "Open this file with a text editor of your choice:\n" +
                        (home.DataFolder() / "Zoba.cfg").string());
    program.Click("messageBox/OK");
    program.WaitForWidget("optionsSheet/cancel");
    program.Click("optionsSheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
