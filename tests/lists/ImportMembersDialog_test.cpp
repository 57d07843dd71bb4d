// The import dialog over a real file, hosted by the Subscribers page over a real members.db3 and
// import.db3: a spreadsheet's file becomes exactly its members, reopening the file shows the
// remembered assignment, a missing "Email" keeps the dialog open, and an error part-way ends the
// progress, keeps the rows before it and remembers nothing. Also "Data Source".
#include "ListPageFixture.h"

#include "controls/MessageTip.h"
#include "importexport/SqliteMappingRepository.h"
#include "lists/CImportFromListDialog.h"
#include "lists/CImportMembersDialog.h"
#include "lists/CListMembersProp2.h"
#include "lists/ReplaceConfirmation.h"
#include "utility/process/WaitProgress.h"

#include "../controls/WidgetTesting.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using testing::ElementsAre;

// Drives the import of members from a text file through the real dialog and page, then checks the
// page's editor, the database and the remembered column assignment. The import tests write a file,
// arm WhenDialogShows with the clicks to make and only then start the import, because the modal
// dialog keeps control until those clicks end it. Imported rows sit in the page's editor first, so
// page.Commit() comes before any look at StoredMembers(). NotingHost stands between dialog and
// page where a test watches threads or cancels part-way. The last test covers the dialog that
// picks other lists as a source.
int RowOfColumn(QTableWidget& grid, const QString& column)
{
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (grid.item(row, 0)->text() == column)
            return row;
    }
    ADD_FAILURE() << "no column " << column.toStdString();
    return -1;
}

// In the grid, cell 0 of a row names the file's column and cell 2 holds the combo box that picks
// the member field for it.
QComboBox* Target(QDialog& dialog, const QString& column)
{
    auto* grid = Child<QTableWidget>(dialog, "mappingGrid");
    return static_cast<QComboBox*>(grid->cellWidget(RowOfColumn(*grid, column), 2));
}

// Columns left out of the mapping keep their current target. The map is walked in key order, so
// "Company" is set before "Email" however the call lists them.
void Assign(QDialog& dialog, const std::map<QString, QString>& mapping)
{
    for (const auto& [column, target] : mapping) {
        QComboBox* combo = Target(dialog, column);
        combo->setCurrentIndex(combo->findText(target));
    }
}

// The stored side and the expected side both use this shape, keyed by e-mail address, so one == on
// the maps compares every field of every member.
struct Row {
    std::string first, last, company, note;
    bool operator==(const Row&) const = default;
};

// As a spreadsheet saves it: a byte-order mark, CR LF, quoted cells with commas and line ends,
// and every other surname in the Windows code page.
std::string SpreadsheetFile(int rows, std::map<std::string, Row>& expected)
{
    const std::string muller = "M\xC3\xBCller";
    // The literal is split after the byte-order mark because "E" is a hex digit: joined up, the
    // compiler would read \xBFE as one escape.
    std::string file = "\xEF\xBB\xBF" "Email,First Name,Last Name,Company,Note\r\n";
    for (int i = 0; i < rows; ++i) {
        const std::string email = "user" + std::to_string(i) + "@example.com";
        // Rows 7, 107, 207 and so on carry a note that spans two lines, so a reader that splits
        // the file at every line end would fail on them.
        const bool multiLine = i % 100 == 7;
        const std::string company = "Acme, Inc. " + std::to_string(i);
        // Odd rows write the surname with the single byte FC, even rows with the UTF-8 pair C3 BC.
        // Both encodings occur in one file, so choosing one encoding for the whole file would
        // spoil half of the names.
        file += email + ",Ann" + std::to_string(i) + "," + (i % 2 ? "M\xFCller" : muller) +
                ",\"" + company + "\"," +
                (multiLine ? "\"call first\r\nthen \"\"write\"\"\"" : "note " + std::to_string(i)) +
                "\r\n";
        // The expected values are what the import must make of the cell: the surname is UTF-8 in
        // every row, CR LF inside a quoted cell becomes a single LF, and a doubled quote becomes
        // one quote.
        expected[email] = {"Ann" + std::to_string(i), muller, company,
                           multiLine ? "call first\nthen \"write\"" : "note " + std::to_string(i)};
    }
    return file;
}

class ImportMembersDialogTest : public ListPageFixture {
protected:
    void SetUp() override
    {
        // The base class registers the stores with the registry, and NewList reaches the lists
        // through that registry, so this call has to come first.
        ListPageFixture::SetUp();
        target_ = NewList("import target");
        auto members = List().GetMembers();
        for (const char* field : {"Company", "Notes"}) {
            // The fields are added only where they are not there yet. The dialog can offer
            // "Company" and "Notes" as targets because the list has them as custom fields.
            if (!members.HasCustomField(field))
                members.AddCustomField(field);
        }
    }

    std::string WriteFile(const std::string& bytes)
    {
        const auto path = testsupport::MakeScratchFolder("import") / "subscribers.csv";
        testsupport::WriteFileBytes(path, bytes);
        return path.string();
    }

    // Reads the members back from the list, not from the page, so rows that the page has not
    // committed do not show up. Two members with the same address would fall together into one
    // entry here.
    std::map<std::string, Row> StoredMembers()
    {
        std::map<std::string, Row> stored;
        auto members = List().GetMembers();
        for (auto id : members.GetIds()) {
            auto member = members.Load(id);
            stored[member->GetEmail()] = {member->GetFirstName(), member->GetLastName(),
                                          member->GetCustomField("Company"),
                                          member->GetCustomField("Notes")};
        }
        return stored;
    }

    DataLayer::CMailingList& List() { return *target_; }

    std::optional<DataLayer::CMailingList> target_; // made once the stores are registered
};

// Takes one file through refusal, import, commit and a second opening on the same page, so each
// stage relies on the state the one before left behind.
TEST_F(ImportMembersDialogTest, ASpreadsheetFileBecomesItsMembersAndItsAssignmentIsRemembered)
{
    std::map<std::string, Row> expected;
    const std::string path = WriteFile(SpreadsheetFile(1000, expected));
    SubscribersPageServices services = SubscribersPageServices::Defaults(registry_);
    // The lambda stands in for the file picker and borrows path, which is declared before the page
    // and so outlives it.
    services.chooseImportFile = [&path](QWidget*) { return path; };
    CListMembersProp2 page(List(), registry_, services);
    page.show();

    bool refused = false;
    WhenDialogShows("importMembersDialog", [&refused](QDialog& dialog) {
        EXPECT_TRUE(Child<QCheckBox>(dialog, "firstRowIsHeader")->isChecked());
        // Columns named for their fields start mapped; the others wait for a choice.
        EXPECT_EQ(Target(dialog, "Email")->currentText(), "Email");
        EXPECT_EQ(Target(dialog, "First Name")->currentText(), "First-Name");
        EXPECT_EQ(Target(dialog, "Note")->currentText(), "(none)");
        // "Email" was mapped by its name, so it is unmapped here to bring about the refusal.
        Assign(dialog, {{"Email", "(none)"}});
        auto* ok = Child<QPushButton>(dialog, "ok");
        // A widget gets the keyboard focus only in the active window, so the window is activated
        // and pending events run before OK takes the focus.
        dialog.activateWindow();
        QApplication::processEvents();
        ok->setFocus();
        ok->click(); // no column is the e-mail address yet
        // Kept for a check outside the dialog: it stays false if the dialog never showed, so that
        // check also proves that this function ran.
        refused = dialog.isVisible();
        CMessageTip* tip = dynamic_cast<CDialogExt&>(dialog).MessageTip();
        EXPECT_EQ(tip ? tip->Message().toStdString() : "no tip",
                  "You need to select the following target field: \"Email\".");
        Assign(dialog, {{"Email", "Email"}, {"First Name", "First-Name"},
                        {"Last Name", "Last-Name"}, {"Company", "Company"}, {"Note", "Notes"}});
        Child<QPushButton>(dialog, "ok")->click();
    });
    Child<QAction>(page, "importFromFile")->trigger();
    // The menu command is deferred by 100 ms, so the event loop has to run well past that before
    // the import's results can be checked.
    RunEvents(500);
    EXPECT_TRUE(refused);
    EXPECT_EQ(GetWaitProgressState().depth, 0);
    // The file has 1,001 records, and the header must not become a member.
    EXPECT_EQ(page.Editor().GetRowCount(), 1000);
    page.Commit();
    EXPECT_TRUE(StoredMembers() == expected);
    // Counts the records of a manual add by address. With 1,000 actions in total and 1,000
    // addresses among them, each member has exactly one and no action of another type or source is
    // left over.
    std::map<std::string, int> addedRecords;
    DataLayer::CActions actions = List().GetActions();
    for (int index = 0; index < actions.GetCount(); ++index) {
        const DataLayer::CAction action = actions.GetAt(index);
        if (action.GetType() == DataLayer::CAction::typeManualAdd && action.GetSource() == "Manual")
            ++addedRecords[action.GetEmail()];
    }
    EXPECT_EQ(actions.GetCount(), 1000);
    EXPECT_EQ(addedRecords.size(), expected.size()) << "one record for every member, each once";
    EXPECT_TRUE(std::all_of(addedRecords.begin(), addedRecords.end(),
                            [&expected](const auto& entry) {
                                return entry.second == 1 && expected.contains(entry.first);
                            }));

    // "Note" is the telling column: it matches no field by name and started as "(none)", so
    // "Notes" can only come from the remembered assignment.
    WhenDialogShows("importMembersDialog", [](QDialog& dialog) {
        EXPECT_EQ(Target(dialog, "Email")->currentText(), "Email");
        EXPECT_EQ(Target(dialog, "Note")->currentText(), "Notes");
        EXPECT_EQ(Target(dialog, "Last Name")->currentText(), "Last-Name");
        Child<QPushButton>(dialog, "cancel")->click();
    });
    Child<QAction>(page, "importFromFile")->trigger();
    RunEvents(500);
    EXPECT_EQ(page.Editor().GetRowCount(), 1000);
}

TEST_F(ImportMembersDialogTest, AnErrorPartWayEndsTheProgressKeepsEarlierRowsAndRemembersNothing)
{
    std::string file;
    for (int i = 0; i < 600; ++i)
        file += "user" + std::to_string(i) + "@example.com" + (i == 500 ? ",C:\\x" : ",Ann") + "\n";
    const std::string path = WriteFile(file);
    CListMembersProp2 page(List(), registry_, {});
    page.show();
    WhenDialogShows("importMembersDialog", [](QDialog& dialog) {
        Child<QComboBox>(dialog, "format")->setCurrentText("CSV Text File (Other)");
        // The file has no header line, which is why its columns go by number, as "Column #1".
        EXPECT_FALSE(Child<QCheckBox>(dialog, "firstRowIsHeader")->isChecked());
        Assign(dialog, {{"Column #1", "Email"}});
        Child<QPushButton>(dialog, "ok")->click();
    });
    // The error leaves RunImportMembersDialog as an exception, so the line after the call is
    // reached only if the import wrongly succeeds.
    try {
        RunImportMembersDialog(path, page, registry_.folder, &page);
        ADD_FAILURE() << "the import went through";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(),
                     "It is not the right file format: unknown escape sequence (line 501)");
    }
    EXPECT_EQ(GetWaitProgressState().depth, 0);
    EXPECT_EQ(page.Editor().GetRowCount(), 500);
    // Opened on the same import.db3 in the data folder that the dialog was given, so an empty
    // result means that no assignment was stored for this path.
    Import::SqliteMappingRepository mappings(registry_.folder / "import.db3");
    EXPECT_TRUE(mappings.Load(path).empty());

    // No clicks are armed for this call: the error has to come before a dialog needs an answer.
    try {
        RunImportMembersDialog(path + ".gone", page, registry_.folder, &page);
        ADD_FAILURE() << "a missing file opened";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "No such file.");
    }
}

// Rows that are no subscriber (a header smuggled into the address, NUL, unreadable text, no local
// part, two "@", a local part of 300 characters) and a line broken by a stray quote are passed over and listed once the run ends; every good row
// around them arrives.
TEST_F(ImportMembersDialogTest, RowsThatAreNoAddressAreListedAndTheRestArrives)
{
    // The length is given because the text contains a NUL, at which a plain C string would end.
    // The 138 bytes are the seven records up to and including the line of good3.
    const std::string path = WriteFile(std::string("good1@x.org,Ann\n"
                                                   "\"victim@x.org\r\nBcc: evil@y.org\",Eve\n"
                                                   "nul\0@x.org,Nul\n"
                                                   "bad\xEF\xBF\xBD@x.org,Fffd\n"
                                                   "\"stray@x.org,Stray\n"
                                                   "good2@x.org,Bob\n"
                                                   "good3@x.org,\"Lee\"\n",
                                                   138) +
                                       "@x.org,At\n"
                                       "a@@x.org,Two\n" +
                                       std::string(300, 'l') + "@x.org,Long\n");
    CListMembersProp2 page(List(), registry_, {});
    page.show();
    WhenDialogShows("importMembersDialog", [](QDialog& dialog) {
        Child<QComboBox>(dialog, "format")->setCurrentText("CSV Text File (Excel)");
        Assign(dialog, {{"Column #1", "Email"}, {"Column #2", "First-Name"}});
        Child<QPushButton>(dialog, "ok")->click();
    });
    // Passing over bad rows still counts as a completed import, so the result is true.
    EXPECT_TRUE(RunImportMembersDialog(path, page, registry_.folder, &page));

    ASSERT_EQ(MessageBoxScript::asked.size(), 1u);
    EXPECT_EQ(MessageBoxScript::asked[0],
              "7 rows were not imported. / "
              "The e-mail address holds a line end: \"victim@x.org\\x0ABcc: evil@y.org\"\n"
              "The e-mail address holds a control character: \"nul\\x00@x.org\"\n"
              "The e-mail address holds an unreadable character: \"bad\xEF\xBF\xBD@x.org\"\n"
              "A quote is not closed (line 6)\n"
              "The e-mail address has nothing before the \"@\": \"@x.org\"\n"
              "The e-mail address holds more than one \"@\": \"a@@x.org\"\n"
              "The e-mail address is longer than 254 characters: \"" +
                  std::string(80, 'l') + "...\"\n");
    EXPECT_EQ(page.Editor().GetRowCount(), 3);
    page.Commit();
    const auto stored = StoredMembers();
    std::vector<std::string> emails;
    for (const auto& [email, row] : stored)
        emails.push_back(email);
    // StoredMembers() returns a sorted map, so the addresses can be compared in a fixed order.
    EXPECT_THAT(emails, ElementsAre("good1@x.org", "good2@x.org", "good3@x.org"));
}

// The page as host, noting the thread of every record it is handed. With `cancelAt`, Cancel is
// clicked in the progress window while that record is handed over (batches of 2,000 are on the
// way): the record's worker waits until the GUI thread has clicked.
class NotingHost : public ImportMembersHost {
public:
    // With cancelAt left at 0 nothing is cancelled, since the counter is raised before it is
    // compared and starts at 1.
    explicit NotingHost(CListMembersProp2& page, int cancelAt = 0)
        : page_(page), cancelAt_(cancelAt)
    {
    }
    std::vector<std::string> GetRequiredFields() override { return page_.GetRequiredFields(); }
    void ManageFields(QWidget* parent) override { page_.ManageFields(parent); }
    std::vector<std::string> GetTargetFields() override { return page_.GetTargetFields(); }
    std::string ImportMember(const Import::RecordView& record) override
    {
        threads.insert(std::this_thread::get_id());
        if (++records == cancelAt_) {
            // The promise lives on the worker's stack and the queued function borrows it, so the
            // worker must not go on until the function has set it.
            std::promise<void> clicked;
            QMetaObject::invokeMethod(
                qApp,
                [&clicked] {
                    auto* progress = QApplication::activeModalWidget();
                    EXPECT_EQ(progress ? progress->objectName() : "none", "importProgress");
                    if (progress)
                        Child<QPushButton>(*progress, "cancel")->click();
                    // Set even if no progress window was found; otherwise the worker would wait
                    // forever and the test would hang instead of failing.
                    clicked.set_value();
                },
                Qt::QueuedConnection);
            // Holding the record back until the click is made fixes the moment of the cancel:
            // cancelAt_ - 1 records went to the page before it.
            clicked.get_future().wait();
        }
        return page_.ImportMember(record);
    }
    void BeginImportBatch(const std::vector<std::string>& emails) override
    {
        page_.BeginImportBatch(emails);
    }
    void EndImportBatch() override { page_.EndImportBatch(); }
    void BeginImportRun(WorkerQuestions& questions) override { page_.BeginImportRun(questions); }
    // Noted apart from the records, so that a test can compare the two sets and see that the run
    // is finished on the thread that delivered the rows.
    void FinishImportRun(bool keep) override
    {
        finishThreads.insert(std::this_thread::get_id());
        page_.FinishImportRun(keep);
    }
    void EndImportRun() override { page_.EndImportRun(); }
    int records = 0;
    std::set<std::thread::id> threads;
    std::set<std::thread::id> finishThreads;

private:
    CListMembersProp2& page_;
    int cancelAt_;
};

// The records reach the page on one worker, never on the GUI thread, and so does the end of the
// run; the replace question for an address the list has is asked on the GUI thread while the
// worker waits, and its answer holds. Every row of the file arrives.
TEST_F(ImportMembersDialogTest, RecordsReachThePageOnAWorkerAndItsQuestionsOnTheGuiThread)
{
    // This address is in the file as well, so one of its 5,000 rows meets an existing member and
    // raises the replace question.
    AddMember(List(), "user77@example.com");
    std::map<std::string, Row> expected;
    const std::string path = WriteFile(SpreadsheetFile(5000, expected));
    CListMembersProp2 page(List(), registry_, {});
    page.show();
    std::vector<std::thread::id> askedOn;
    SetAskReplaceMember([&askedOn](const std::string& email, auto&&...) {
        askedOn.push_back(std::this_thread::get_id());
        EXPECT_EQ(email, "user77@example.com");
        return IDYES;
    });
    NotingHost host(page);
    WhenDialogShows("importMembersDialog", [](QDialog& dialog) {
        Assign(dialog, {{"Email", "Email"}, {"First Name", "First-Name"},
                        {"Last Name", "Last-Name"}, {"Company", "Company"}, {"Note", "Notes"}});
        Child<QPushButton>(dialog, "ok")->click();
    });
    const bool imported = RunImportMembersDialog(path, host, registry_.folder, &page);
    // The hook borrows askedOn, a local of this test, so it is taken back as soon as the import is
    // over.
    SetAskReplaceMember({});

    EXPECT_TRUE(imported);
    EXPECT_EQ(host.records, 5000);
    // One id in the set means that a single thread handed over all the records; the next check
    // tells it from the GUI thread, which runs the test.
    ASSERT_EQ(host.threads.size(), 1u);
    EXPECT_NE(*host.threads.begin(), std::this_thread::get_id());
    EXPECT_EQ(host.finishThreads, host.threads);
    EXPECT_EQ(askedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
    // Still 5,000 and not 5,001: the existing member was replaced. It was stored with an address
    // only, so the comparison after the commit also proves that the file's values took its place.
    EXPECT_EQ(page.Editor().GetRowCount(), 5000);
    page.Commit();
    EXPECT_TRUE(StoredMembers() == expected);
}

// The list starts with one stored member and one that exists only in the editor; undoing the
// import must keep both.
TEST_F(ImportMembersDialogTest, CancelLeavesTheListAsItWasBeforeTheImport)
{
    AddMember(List(), "stored@example.com");
    std::map<std::string, Row> rows;
    const std::string path = WriteFile(SpreadsheetFile(9000, rows));
    CListMembersProp2 page(List(), registry_, {});
    page.show();
    // Added to the editor and not committed, so going back to what the database holds would lose
    // it.
    auto byHand = std::make_shared<MemberDaemon::MemberRecord>();
    byHand->SetEmail("byhand@example.com");
    ASSERT_TRUE(page.Editor().Add([](const auto&, const auto&) { return false; }, byHand));
    NotingHost host(page, 3000);
    WhenDialogShows("importMembersDialog", [](QDialog& dialog) {
        Assign(dialog, {{"Email", "Email"}, {"First Name", "First-Name"}});
        Child<QPushButton>(dialog, "ok")->click();
    });

    EXPECT_FALSE(RunImportMembersDialog(path, host, registry_.folder, &page));
    EXPECT_GE(host.records, 3000);
    // The click comes at record 3,000 of 9,000. A few more may follow before the worker notices,
    // so the count is checked as a range.
    EXPECT_LT(host.records, 9000) << "the worker stopped";
    EXPECT_EQ(host.threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(page.Editor().GetRowCount(), 2);
    EXPECT_TRUE(MessageBoxScript::asked.empty());
    Import::SqliteMappingRepository mappings(registry_.folder / "import.db3");
    EXPECT_TRUE(mappings.Load(path).empty());
    // Committing after the cancel shows that no imported row was left waiting to be written.
    page.Commit();
    std::vector<std::string> emails;
    for (const auto& [email, row] : StoredMembers())
        emails.push_back(email);
    EXPECT_THAT(emails, ElementsAre("byhand@example.com", "stored@example.com"));
    EXPECT_EQ(List().GetActions().GetCount(), 1);
}

// Of the five lists, the target itself, the deleted one and the autoresponder are left out. Beta
// and Alpha have no members yet and are offered all the same.
TEST_F(ImportMembersDialogTest, DataSourceOffersOtherListsWithMembersOnly)
{
    NewList("Beta");
    NewList("Alpha");
    DataLayer::CMailingList gone = NewList("Gone");
    gone.Delete([] {});
    DataLayer::CMailingList responder = NewList("Responder");
    responder.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindAutoresponder);
    CImportFromListDialog dialog(List(), registry_.GetMailingLists(), nullptr);
    auto* lists = Child<QListWidget>(dialog, "lists");
    ASSERT_EQ(lists->count(), 2);
    // Alpha was created after Beta but comes first, so the dialog sorts by name.
    EXPECT_EQ(lists->item(0)->text(), "Alpha");
    Q_EMIT lists->itemDoubleClicked(lists->item(1));
    Child<QPushButton>(dialog, "ok")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(dialog.GetSelectedLists().size(), 1u);
    // The selection holds positions in the registry's lists, not rows of the dialog, so it is
    // looked up through GetAt.
    EXPECT_EQ(registry_.GetMailingLists().GetAt(dialog.GetSelectedLists()[0]).GetName(), "Beta");
}

} // namespace
