// A list is made in the list sheet and filled from a file a spreadsheet wrote: a byte order mark,
// quoted commas, and names in the spreadsheet's Windows-1252 code page. The Subscribers page shows
// the thousand readers with their names readable, and exports them again. A list with double
// opt-in asks its imported readers to confirm: they wait inactive, and each gets the list's
// confirmation request at the SMTP server. A row that is markup shows in the box of refused rows as
// it reads.
#include "journeys/ProgramDriver.h"
#include "journeys/TrustedMailServers.h"

#include "support/DovecotServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include "../controls/HostileTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace journeys {
namespace {

// Sets the rows written to the spreadsheet, the count the page must show and the line count of the
// export. ReaderAddress pads to four digits, so addresses keep one length up to 10000 readers.
constexpr int kReaders = 1000;

// First names as a spreadsheet writes them in Windows-1252, and as the program must show them.
struct SpreadsheetName {
    // Raw bytes as hex escapes. Such an escape takes in each hex digit that follows it, so the
    // letter after one must not be 0-9 or a-f; here it is o or r, or the string ends.
    const char* windows1252;
    // Compared with QString::toStdString(), which gives UTF-8, so these literals must be UTF-8
    // too.
    const char* shown;
};
// Handed out in turn by reader % 4, so readers 0 to 3 cover each name once and reader 999 is Søren
// again (999 % 4 = 3).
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
    // The mark at the front is the UTF-8 one although the names below are single Windows-1252
    // bytes, so a reader that trusts the mark alone garbles them. The third heading holds a comma
    // inside its quotes: splitting at bare commas would find four columns, not three.
    std::string text = "\xEF\xBB\xBF\"Email\",\"Name\",\"Company, Dept\"\r\n";
    // Each field is quoted, and a quote inside a field is doubled. Reader 8 gets the company field
    // "Acme, Inc. ""Unit 1""", which reads as Acme, Inc. "Unit 1", since 8 % 7 = 1.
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
    // The row of the grid whose first cell is the heading gives the number in the target's name:
    // in the spreadsheet above, Name is row 1, so its target is importMembersDialog/target1.
    const QJsonObject grid =
        program.Request({{"op", "state"}, {"target", "importMembersDialog/mappingGrid"}});
    const QJsonArray rows = grid["state"].toObject()["cells"].toArray();
    for (int row = 0; row < rows.size(); ++row)
        if (rows[row].toArray().first().toString() == column)
            return "importMembersDialog/target" + QString::number(row);
    // ADD_FAILURE rather than a fatal assertion, because those can only be used in functions
    // returning void. The caller goes on with an empty target name.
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
    // The first element spells out std::pair to fix the type of the list, which the bare braces
    // after it rely on. "Company, Dept" is given no field here. The single Name column goes to
    // Full-Name, and the page later shows it as two cells, first and last name.
    for (const auto& [column, field] : {std::pair{"Email", "Email"}, {"Name", "Full-Name"}})
        program.Request(
            {{"op", "settext"}, {"target", TargetOfColumn(program, column)}, {"text", field}});
    // Returns without waiting for the import to finish; the caller waits for the subscriber count.
    program.Click("importMembersDialog/ok");
}

bool ShowsEveryReader(const QJsonObject& count)
{
    // An exact match with "1000": a thousands separator or any word beside the number would keep
    // the wait going until it fails.
    return count["text"].toString() == QString::number(kReaders);
}

TEST(ListAndImportJourney, ListTakesASpreadsheetsSubscribersAndExportsThem)
{
    // Declared before the program, so it is destroyed after it, and marked as set up before the
    // program starts on it.
    Home home;
    home.MarkSetUp();
    const std::filesystem::path spreadsheet = WriteSpreadsheetExport(home.home);
    RunningProgram program(home);
    // A fatal assertion inside a helper leaves only that helper; this wrapper makes it end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));

    SCOPED_TRACE("a new list filled from the spreadsheet's file");
    MakeMailingList(program, "Readers", [&] {
        program.CheckWindow("listPropertySheet", "list-sheet.png");
        ImportSpreadsheet(program, spreadsheet);
        // A failure here leaves only the lambda, so MakeMailingList still carries on after it.
        // Waiting inside the lambda keeps the import ahead of whatever MakeMailingList does next
        // with the sheet.
        ASSERT_TRUE(program.WaitUntil("subscribersPage/subscriberCount", &ShowsEveryReader))
            << "the import did not reach the Subscribers page";
    });
    ASSERT_EQ(FirstColumn(program, "listIconView"), QStringList{"Readers"});

    // Earlier traces stay in force until the test ends, so a failure from here on prints them too;
    // the latest one names the step.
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
    // Guards the indexing below, which needs four rows. That all thousand arrived is checked
    // through the count, not through the grid.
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
    // The widget only gives the wait something to poll; its state is ignored and the condition is
    // the file on disk. The contents are read later, once the sheet has closed.
    ASSERT_TRUE(program.WaitUntil("subscribersPage", [&exported](const QJsonObject&) {
        return std::filesystem::exists(exported);
    })) << "nothing was exported";
    program.WaitForWidget("listPropertySheet/cancel");
    program.Click("listPropertySheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    const std::string text = testsupport::ReadFileBytes(exported);
    // Counts line feeds, so either line ending will do, but the last row must end with one too:
    // 1000 readers and the header make 1001.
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

// A few readers in a file, for the list with double opt-in.
constexpr const char* kOptInReaders[] = {"ann@example.org", "ben@example.org", "cat@example.org"};

// The list's mailbox at Dovecot and its SMTP server, chosen on its Mail Settings page: double
// opt-in asks for subscription by mail, and that for a mailbox.
void GiveListItsMailAccounts(RunningProgram& program, int pop3Port, int smtpPort)
{
    ShowTab(program, "listPropertySheet/pages", "Mail Settings");
    program.WaitForWidget("listPropertySheet/incomingAccounts");
    program.Click("listPropertySheet/incomingAccounts");
    program.WaitForWidget("mailSettings/pages");
    // The user and password must match those the test gives TrustedMailServers, or the mailbox
    // refuses the login. Both ports are plain ints, so swapping them in a call would still
    // compile.
    AddIncomingAccountInMailSettings(program, "club", "secret", pop3Port);
    AddOutgoingServerInMailSettings(program, smtpPort);
    program.Click("mailSettings/ok");
    program.WaitForWidget("listPropertySheet/pages");
    // Comes after the dialog's OK, when the page can offer the new account. Only one incoming
    // account was added, so the newest is the one meant.
    ChooseNewestIncomingAccount(program);
}

// The Subscribe page of the open list sheet: subscription by mail with double opt-in, and a
// sender for its confirmation request, which a new list lacks.
void SwitchOnDoubleOptIn(RunningProgram& program)
{
    ShowTab(program, "listPropertySheet/pages", "Subscribe");
    // Goes before double opt-in, which depends on it.
    SwitchOn(program, "listPropertySheet/subscribePage/byEmail");
    SwitchOn(program, "listPropertySheet/subscribePage/doubleOptIn");
    program.Click("listPropertySheet/subscribePage/confirmationMessage");
    program.WaitForWidget("editMessageDialog/from");
    Type(program, "editMessageDialog/from", "Book Club <club@example.test>");
    // The test looks for this same text in each message the SMTP server receives, so the two must
    // change together.
    Type(program, "editMessageDialog/subject", "Please confirm your subscription");
    program.Click("editMessageDialog/ID_COMMIT");
    program.WaitForWidget("listPropertySheet/subscribePage");
}

bool AsksToSendConfirmations(RunningProgram& program)
{
    // Looks once through the windows open at this moment and does not wait, so call it when the
    // question is already up. The text must match to the letter.
    for (const QJsonValue& window : program.Request({{"op", "windows"}})["windows"].toArray())
        if (window.toObject()["text"].toString() ==
            "Send emails to ask the new subscribers for confirmation?")
            return true;
    return false;
}

bool ShowsEveryOptInReader(const QJsonObject& count)
{
    return count["text"].toString() == QString::number(std::size(kOptInReaders));
}

TEST(ListAndImportJourney, DoubleOptInImportAsksTheReadersToConfirm)
{
    // Has to come before the servers are constructed: where something they need is missing, the
    // test is skipped instead of failing.
    if (const std::string missing = TrustedMailServers::MissingReason(); !missing.empty())
        GTEST_SKIP() << missing;
    TrustedMailServers servers("club", "secret");
    testsupport::DovecotServer& dovecot = servers.dovecot;
    testsupport::SmtpTestServer& smtp = servers.smtp;
    Home home;
    home.MarkSetUp();
    // The plain counterpart of the spreadsheet file: one column, no quotes and no byte order mark.
    std::string file = "Email\r\n";
    for (const char* reader : kOptInReaders)
        file += std::string(reader) + "\r\n";
    const std::filesystem::path readers = home.home / "readers.csv";
    testsupport::WriteFileBytes(readers, file);
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));

    SCOPED_TRACE("a list with double opt-in, its mailbox at Dovecot, sending through SMTP");
    // The list is finished and its sheet closed before the import, so double opt-in is already
    // stored when the sheet is opened again.
    MakeMailingList(program, "Book Club", [&] {
        GiveListItsMailAccounts(program, dovecot.Pop3Port(), smtp.Port());
        SwitchOnDoubleOptIn(program);
    });
    ASSERT_EQ(FirstColumn(program, "listIconView"), QStringList{"Book Club"});

    SCOPED_TRACE("the import asks whether the readers must confirm; Yes");
    program.Click("actionEdit");
    program.WaitForWidget("listPropertySheet/pages");
    ShowTab(program, "listPropertySheet/pages", "Subscribers");
    program.WaitForWidget("subscribersPage/importFromFile");
    program.Click("subscribersPage/importFromFile");
    // The question comes ahead of the file chooser, so it must be answered first. A Yes button
    // alone only shows that some question is open, hence the check of its text.
    program.WaitForWidget("Yes");
    EXPECT_TRUE(AsksToSendConfirmations(program)) << "the import asked something else";
    program.CheckWindow("Yes", "import-confirmation-question.png");
    program.Click("Yes");
    ChooseFile(program, readers, "Open");
    program.WaitForWidget("importMembersDialog/ok");
    Type(program, TargetOfColumn(program, "Email"), "Email");
    program.Click("importMembersDialog/ok");
    ASSERT_TRUE(program.WaitUntil("subscribersPage/subscriberCount", &ShowsEveryOptInReader))
        << "the import did not reach the Subscribers page";
    // Checked while the readers are already on the page but the sheet is still open: requests may
    // go out only after its OK, as Cancel could still drop the readers.
    EXPECT_EQ(smtp.CountMessages(), 0) << "asked to confirm before the sheet was confirmed";
    program.Click("listPropertySheet/ok");
    EXPECT_TRUE(WaitForMainWindowAlone(program)) << "the list sheet did not close";

    SCOPED_TRACE("each reader gets one confirmation request");
    // At least three, so a surplus message also ends the wait and is then caught by the comparison
    // of recipients.
    EXPECT_TRUE(program.WaitUntil("mainFrame", [&smtp](const QJsonObject&) {
        return smtp.CountMessages() >= int(std::size(kOptInReaders));
    })) << "the confirmation requests did not all reach the SMTP server";
    std::multiset<std::string> recipients;
    for (const testsupport::ReceivedSmtpMessage& message : smtp.Messages()) {
        recipients.insert(message.recipients.begin(), message.recipients.end());
        EXPECT_NE(message.content.find("Please confirm your subscription"), std::string::npos);
    }
    EXPECT_EQ(recipients,
              std::multiset<std::string>(std::begin(kOptInReaders), std::end(kOptInReaders)));

    SCOPED_TRACE("the readers wait inactive");
    program.Click("actionEdit");
    program.WaitForWidget("listPropertySheet/pages");
    ShowTab(program, "listPropertySheet/pages", "Subscribers");
    // The count of 3 is awaited first, since the loop below would check nothing if it ran over an
    // empty grid.
    ASSERT_TRUE(program.WaitUntil("subscribersPage/subscriberCount", &ShowsEveryOptInReader));
    const QJsonArray rows =
        program.Request({{"op", "state"}, {"target", "subscribersPage/subscribers"}})["state"]
            .toObject()["cells"]
            .toArray();
    // Cell 4 holds the status; cell 0, the address, names the reader in a failure.
    for (const QJsonValue& row : rows)
        EXPECT_EQ(row.toArray()[4].toString().toStdString(), "Inactive")
            << row.toArray()[0].toString().toStdString();
    program.CheckWindow("listPropertySheet", "subscribers-waiting-to-confirm.png");
    program.Click("listPropertySheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));

    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// A file handed to the list's owner holds a row of markup naming a picture (a FIFO, on which a
// window that read it would block for ever). The box of refused rows shows the row as it reads,
// answers, and the good row arrives.
TEST(ListAndImportJourney, ARowOfMarkupShowsAsItReadsInTheBoxOfRefusedRows)
{
    // Declared first so that it outlives the program, which might open the picture at any time
    // while it runs.
    FifoWatch picture;
    Home home;
    home.MarkSetUp();
    const std::string row = "<a href=x><img src=" + picture.Path().string() + "></a>";
    const std::filesystem::path file = home.home / "handed-over.csv";
    // The good row follows the refused one, so its arrival shows that a refusal does not stop the
    // import.
    testsupport::WriteFileBytes(file, "Email\r\n" + row + "\r\nann@example.org\r\n");
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));

    MakeMailingList(program, "Readers", [&] {
        ShowTab(program, "listPropertySheet/pages", "Subscribers");
        program.WaitForWidget("subscribersPage/importFromFile");
        program.Click("subscribersPage/importFromFile");
        ChooseFile(program, file, "Open");
        program.WaitForWidget("importMembersDialog/ok");
        Type(program, TargetOfColumn(program, "Email"), "Email");
        program.Click("importMembersDialog/ok");
        const QJsonObject box = program.WaitForWidget("messageBox");
        EXPECT_EQ(box["text"].toString(), "1 row was not imported.");
        // The row must stand between quotes, character for character; angle brackets turned into
        // entities would not match.
        EXPECT_TRUE(box["content"].toString().contains(QString::fromStdString("\"" + row + "\"")))
            << box["content"].toString().toStdString();
        program.CheckWindow("messageBox", "import-refused-markup.png");
        program.Click("messageBox/OK");
        // The box is answered before this wait. The count of 1 leaves out the refused row.
        ASSERT_TRUE(program.WaitUntil("subscribersPage/subscriberCount", [](const QJsonObject& count) {
            return count["text"].toString() == "1";
        })) << "the good row did not arrive";
    });
    // Taken after the box has been shown and answered and the list made, so it covers each window
    // that could have loaded the picture on the way.
    EXPECT_EQ(picture.Readers(), 0);
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
