// The options sheet, the first-run wizard, the maintenance and backup dialogs, offscreen over
// real stores and a temporary data and XDG folder: what each refuses, what OK writes, and that
// the autostart entry changes only when the user changed its box.
#include "controls/UrlLink.h"
#include "gui/options/BannedContentProp.h"
#include "gui/options/BlockedProp.h"
#include "gui/options/DataArchiveDialog.h"
#include "gui/options/GeneralProp.h"
#include "gui/options/MaintenanceDialog.h"
#include "gui/options/OptionsDialog.h"
#include "gui/options/ServiceProp.h"
#include "gui/shell/SetupWizard.h"

#include "memberdaemon/BannedContentStore.h"
#include "memberdaemon/BlockedAddressMapper.h"
#include "support/TestSupport.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/LastError.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/settings/StartWithSession.h"

#include "../controls/QtTestApplication.h"
#include "../controls/RecordingWaitView.h"
#include "../controls/WidgetTesting.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct ShownBox {
    std::string mainInstruction;
    std::string content;
};
// Global because the hook is a plain function. Boxes pile up in the order shown until SetUp or the
// test clears them.
std::vector<ShownBox> shownBoxes;
// The button RecordBox reports as pressed. A test sets it before the action that brings up the
// box.
int boxAnswer = IDOK;

int RecordBox(MessageBoxRequest& request)
{
    shownBoxes.push_back({request.mainInstruction, request.content});
    return boxAnswer;
}

class OptionsTest : public testing::Test {
protected:
    fs::path folder_ = testsupport::MakeScratchFolder("options");
    // Made without change signals, so the tests look at the store itself.
    DataLayer::BlockedAddressMapper blocked_{folder_ / "blocked.db3", nullptr};
    BannedContentStore banned_;
    // Empty at the start. Tests fill in what they need before OpenSheet, which passes it to the
    // sheet's constructor.
    OptionsHooks hooks_;

    void SetUp() override
    {
        banned_.Open(folder_ / "banned.db3");
        // These two paths come from global functions and not from folder_, so files left by an
        // earlier test would be met here. Removing a file that does not exist is no error.
        fs::remove(GetConfigFilePath());
        fs::remove(GetAutostartEntryPath());
        shownBoxes.clear();
        boxAnswer = IDOK;
        SetMessageBoxHook(&RecordBox);
    }
    void TearDown() override { SetMessageBoxHook(nullptr); }

    std::unique_ptr<COptionsDialog> OpenSheet()
    {
        auto sheet = std::make_unique<COptionsDialog>(nullptr, 0, hooks_, blocked_, banned_);
        sheet->show();
        // Makes each page active once before a test looks for its controls. Counting down, as 2,
        // 1, 0 for three pages, leaves the first page in front.
        for (int page = sheet->PageCount() - 1; page >= 0; --page)
            sheet->SetActivePage(page);
        return sheet;
    }
    // Finds the button by its object name anywhere below the widget given. A name that two pages
    // share, such as "add", needs the page itself as the starting point.
    static void Press(QWidget& sheet, const char* button)
    {
        Child<QPushButton>(sheet, button)->click();
    }
    static void SetText(QWidget& sheet, const char* edit, const char* text)
    {
        Child<QLineEdit>(sheet, edit)->setText(text);
    }
};

// Runs events until `holds`; a minute bounds it against a hang.
bool RunEventsUntil(const std::function<bool()>& holds)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass handles events for at most about 10 ms, so the condition is looked at again soon.
    while (!holds() && timer.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asks once more, so running out of time gives false and fails the caller's check.
    return holds();
}

} // namespace

TEST_F(OptionsTest, RefusesWhatCannotBeStoredAndStoresTheRest)
{
    const char* kPeriodRefusal =
        "The minutes between checks for new mail must be a whole number from 1 to 2147483647.";
    const char* kRetriesRefusal =
        "The number of retries must be a whole number from 0 to 2147483647.";
    struct Case {
        const char* edit;
        const char* text;
        // Compared as the beginning of the tip's message, which may go on after it.
        const char* refusal; // empty: accepted
    };
    // The order matters, since settings last from one case to the next: 7 and 150 are stored
    // first, and the refused texts after them must not replace them. "7abc" must not pass as 7,
    // and 0 is out of range for the period though it is allowed for the retries.
    const Case cases[] = {
        {"period", "7", ""},
        {"period", "7abc", kPeriodRefusal},
        {"period", "0", kPeriodRefusal},
        {"period", "", kPeriodRefusal},
        {"retries", "150", ""},
        {"retries", "-1", kRetriesRefusal},
        {"substituteName", "", "Please enter a substitute for an empty name field."},
        {"maxLogSize", "",
         "The maximum log size in kilobytes must be a whole number from 1 to "
         "2147483647."},
    };
    // Each case gets a new sheet, because an accepted one is finished and a refused one still
    // holds the bad text.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " \"" + c.text + "\"");
        auto sheet = OpenSheet();
        SetText(*sheet, c.edit, c.text);
        // With logging off the limit box still counts.
        Child<QCheckBox>(*sheet, "enableLogging")->setChecked(false);
        Press(*sheet, "ok");
        if (*c.refusal) {
            EXPECT_TRUE(sheet->isVisible());
            // The tip belongs to the page that holds the box: the General page for the log size,
            // the Service page for the others.
            CMessageTip* tip = sheet->ServicePage().MessageTip();
            if (std::string(c.edit) == "maxLogSize")
                tip = sheet->GeneralPage().MessageTip();
            // Stops here if no tip was shown, since the next check reads through the pointer.
            ASSERT_NE(tip, nullptr);
            // rfind with position 0 can match only at the very start, so this asks whether the
            // message begins with the refusal.
            EXPECT_EQ(tip->Message().toStdString().rfind(c.refusal, 0), 0u)
                << tip->Message().toStdString();
        } else {
            EXPECT_EQ(sheet->result(), QDialog::Accepted);
        }
    }
    EXPECT_EQ(GetSettingInt(Settings::Service::Period), 7);
    EXPECT_EQ(GetSettingInt(Settings::Service::OutgoingRetryCount), 150);
    // Logging was switched off in every case, but only the accepted sheets could store it.
    EXPECT_EQ(GetSettingInt(Settings::Service::EnableLogging), 0);
}

// The size box is open to typing only while the log is limited; what it holds once the limit is
// off is no size, and the size stored before stays.
TEST_F(OptionsTest, ALogSizeLeftUnreadableWithoutALimitKeepsTheStoredSize)
{
    // Stored before the sheet opens, so it starts with the limit on and 500 in the size box.
    SetSettingInt(1, Settings::Service::LimitLogSize);
    SetSettingInt(500, Settings::Service::MaxLogSize);
    auto sheet = OpenSheet();
    SetText(*sheet, "maxLogSize", "abc");
    Child<QCheckBox>(*sheet, "limitLogSize")->setChecked(false);
    Press(*sheet, "ok");
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // Shows that OK did write the page, so the 500 below was kept and did not survive merely
    // because nothing was stored.
    EXPECT_EQ(GetSettingInt(Settings::Service::LimitLogSize), 0);
    EXPECT_EQ(GetSettingInt(Settings::Service::MaxLogSize), 500);
}

TEST_F(OptionsTest, TheAutostartEntryChangesOnlyWhenItsBoxChanged)
{
    // A hand-edited entry is kept as it is while its box stays ticked.
    ASSERT_TRUE(EnableStartWithWindows());
    // The old content is read while the arguments are worked out, before the call writes to the
    // same path.
    testsupport::WriteFileBytes(GetAutostartEntryPath(),
                                testsupport::ReadFileBytes(GetAutostartEntryPath()) +
                                    "X-Edited-By-Hand=true\n");
    const std::string edited = testsupport::ReadFileBytes(GetAutostartEntryPath());
    auto sheet = OpenSheet();
    EXPECT_TRUE(Child<QCheckBox>(*sheet, "startAtLogin")->isChecked());
    Press(*sheet, "ok");
    // Compared byte for byte: writing the entry anew would lose the added line even though
    // autostart stayed on.
    EXPECT_EQ(testsupport::ReadFileBytes(GetAutostartEntryPath()), edited);

    // The new sheet is opened before the assignment destroys the old one, on which OK has already
    // been pressed.
    sheet = OpenSheet();
    Child<QCheckBox>(*sheet, "startAtLogin")->setChecked(false);
    Press(*sheet, "ok");
    EXPECT_FALSE(fs::exists(GetAutostartEntryPath()));

    // The box now starts unticked and is left alone, so OK must not bring the entry back.
    sheet = OpenSheet();
    Press(*sheet, "ok");
    EXPECT_FALSE(fs::exists(GetAutostartEntryPath()));

    // Cancel writes nothing.
    sheet = OpenSheet();
    Child<QCheckBox>(*sheet, "startAtLogin")->setChecked(true);
    Press(*sheet, "cancel");
    EXPECT_FALSE(fs::exists(GetAutostartEntryPath()));
}

TEST_F(OptionsTest, AddressAndContentPagesStageTheirChangesUntilOk)
{
    blocked_.Add("known@example.com");
    auto sheet = OpenSheet();
    CBlockedProp& addresses = sheet->BlockedPage();
    addresses.AddAddresses({"KNOWN@example.com", "a@x.com", "b@x.com", "a@x.com", "c@x.com",
                            "d@x.com"});
    ASSERT_EQ(addresses.Count(), 5);
    auto* list = Child<QListView>(*sheet, "blockedList");
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
    list->selectionModel()->select(list->model()->index(3, 0), QItemSelectionModel::Select);
    EXPECT_FALSE(Child<QPushButton>(*sheet, "edit")->isEnabled());
    addresses.DeleteSelected();
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    addresses.EditSelected("KNOWN@EXAMPLE.COM"); // held by another entry: refused
    addresses.EditSelected("b@@x.com");          // no address: refused
    ASSERT_EQ(shownBoxes.size(), 2u);
    EXPECT_EQ(shownBoxes[0].mainInstruction, "No such address.");
    EXPECT_EQ(shownBoxes[1].mainInstruction, "Invalid email address.");
    EXPECT_EQ(shownBoxes[1].content,
              "The e-mail address holds more than one \"@\": \"b@@x.com\"");
    // Repeats and commas are both allowed in banned texts, so all three become rows.
    sheet->BannedPage().AddTexts({"cheap, pills", "cheap, pills", "gone"});
    auto* banned = Child<QListWidget>(*sheet, "bannedList");
    // Sets the state of every row, so rows other than "gone" are deselected too.
    for (int row = 0; row < banned->count(); ++row)
        banned->item(row)->setSelected(banned->item(row)->text() == "gone");
    // sendEvent delivers the key before it returns and does not take the event over, so it can
    // live on the stack and the count can be checked at once.
    QKeyEvent deleteKey(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(banned, &deleteKey);
    EXPECT_EQ(banned->count(), 2);
    // Additions, deletions and refused edits have all happened by now, yet both stores must still
    // be as they were before the sheet opened.
    EXPECT_TRUE(blocked_.GetAll() == std::vector<std::string>{"known@example.com"});
    EXPECT_TRUE(banned_.LoadAll().empty());

    Press(*sheet, "ok");
    std::vector<std::string> stored = blocked_.GetAll();
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string>{"b@x.com", "d@x.com", "known@example.com"}));
    EXPECT_EQ(banned_.LoadAll().size(), 2u);
}

TEST_F(OptionsTest, BlockedBatchesAboveFiveHundredShowProgressAndKeepTheOrder)
{
    std::vector<std::string> all;
    // Counting from 1000 gives a1000 to a2000, all different and all with four digits.
    for (int i = 0; i < 1001; ++i)
        all.push_back("a" + std::to_string(1000 + i) + "@x.com");
    auto sheet = OpenSheet();
    CBlockedProp& page = sheet->BlockedPage();
    auto view = std::make_shared<RecordingWaitView>();
    // The view is global to the process, so it is taken out again once the deletion is done.
    SetWaitProgressView(view);
    // Exactly 500 is the largest batch that runs without progress.
    page.AddAddresses({all.begin(), all.begin() + 500});
    EXPECT_TRUE(view->lines.empty()) << "500 entries show no progress";
    std::vector<std::string> again = all;
    again[0] = "A1000@X.COM";
    page.AddAddresses(again);
    EXPECT_EQ(view->lines, std::vector<std::string>{"Adding..."});
    // Progress counts the entries offered, repeats included, and not the 501 that were added.
    EXPECT_EQ(view->position, 1001);
    ASSERT_EQ(page.Count(), 1001);

    auto* list = Child<QListView>(*sheet, "blockedList");
    // Rows 0, 2 to 1000 make 501, just enough for the deletion to show progress as well.
    for (int row = 0; row < 1001; row += 2)
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    page.DeleteSelected();
    SetWaitProgressView(nullptr);
    EXPECT_EQ(view->lines, (std::vector<std::string>{"Adding...", "Deleting..."}));
    // The total now belongs to the deletion, the last run the view saw.
    EXPECT_EQ(view->total, 501);
    ASSERT_EQ(list->model()->rowCount(), 500);
    // With the even rows gone, row r holds what was at 2 * r + 1: row 0 is a1001, row 250 is a1501
    // and row 499 is a1999.
    for (int row : {0, 250, 499})
        EXPECT_EQ(list->model()->index(row, 0).data().toString().toStdString(),
                  all[std::size_t(2 * row + 1)]);
    Press(*sheet, "ok");
    EXPECT_EQ(blocked_.GetAll().size(), 500u);
}

TEST_F(OptionsTest, CheckNowShowsTheOutcomeOfACheckRunOnAnotherThread)
{
    int notices = 0;
    int checks = 0;
    bool answer = false;
    // The callback runs on a thread of its own while the caller waits in join. It must therefore
    // hand the outcome on and return; one that waited for the calling thread would hang. The join
    // also keeps the reference to answer valid.
    hooks_.checkForUpdate = [&](std::function<bool(bool)> callback) {
        ++checks;
        std::thread([&answer, callback] { EXPECT_TRUE(callback(answer)); }).join();
    };
    hooks_.showUpdateNotice = [&](QWidget*) { ++notices; };
    {
        SCOPED_TRACE("no update page: nothing to ask, and the box says so");
        auto sheet = OpenSheet();
        Press(*sheet, "checkNow");
        // The box need not be there when the click returns, so events run until it is.
        EXPECT_TRUE(RunEventsUntil([] { return !shownBoxes.empty(); }));
        EXPECT_EQ(checks, 0);
        ASSERT_EQ(shownBoxes.size(), 1u);
        EXPECT_EQ(shownBoxes[0].mainInstruction, "No update page is set.");
        // Lets the count after the loop cover the two real checks alone.
        shownBoxes.clear();
    }
    SetSettingString("https://updates.example.test/check", Settings::General::UpdateCheckPage);
    // Neither notices nor shownBoxes is reset between the passes. A box in the second pass or a
    // notice in the first would break the counts.
    for (bool available : {false, true}) {
        answer = available;
        auto sheet = OpenSheet();
        Press(*sheet, "checkNow");
        // The outcome comes back to the window's thread: a notice, or the box that says none.
        EXPECT_TRUE(RunEventsUntil([&] { return available ? notices == 1 : !shownBoxes.empty(); }));
        EXPECT_EQ(notices, available ? 1 : 0);
    }
    // One check for each pass, and none from the sheet that had no page set.
    EXPECT_EQ(checks, 2);
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].mainInstruction, "No update.");
    EXPECT_EQ(shownBoxes[0].content, "You have the latest version of Pursuivo.");
}

namespace {

// The entry dialog as the pages ask for it: it offers the typed entries to the page's check and
// returns those accepted, as the checked dialog does.
struct TypedEntries : IListEntryDialogs {
    bool RunListEntryDialog(int dialogId, QWidget*, const std::string& separators,
                            Verifier& verifier, std::vector<std::string>& entries) override
    {
        // The separators are only noted, since the typed entries come already split; "not an
        // address" thus reaches the check whole, spaces and all.
        asked.push_back({dialogId, separators});
        for (const std::string& entry : typed) {
            std::string message;
            if (verifier.Verify(entry, message))
                entries.push_back(entry);
            else
                refusals.push_back(message);
        }
        return true;
    }
    std::vector<std::string> typed;
    std::vector<std::pair<int, std::string>> asked;
    // The messages of the refused entries, in the order they were offered.
    std::vector<std::string> refusals;
};

} // namespace

TEST_F(OptionsTest, AddOpensTheCheckedEntryDialogAndIsDisabledWithoutIt)
{
    {
        // No entry dialog has been given yet, so neither page can offer to add.
        auto sheet = OpenSheet();
        EXPECT_FALSE(Child<QPushButton>(sheet->BlockedPage(), "add")->isEnabled());
        EXPECT_FALSE(Child<QPushButton>(sheet->BannedPage(), "add")->isEnabled());
    }
    auto entries = std::make_shared<TypedEntries>();
    // The test keeps its own pointer to the same object, so it can retype between the two pages
    // while the sheet stays open.
    hooks_.listEntry = entries;
    auto sheet = OpenSheet();
    // Only ann and cy pass; each of the other five breaks a different rule, in the order of the
    // messages expected below. The long one has 300 + 12 = 312 characters, over the limit of 254,
    // and its message quotes just the first 80.
    entries->typed = {"ann@example.org", "not an address", "bob@",         "@example.com",
                      "a@@example.com",  std::string(300, 'a') + "@example.com", "cy@example.org"};
    Child<QPushButton>(sheet->BlockedPage(), "add")->click();
    EXPECT_EQ(sheet->BlockedPage().Count(), 2);
    EXPECT_EQ(entries->refusals,
              (std::vector<std::string>{
                  "Not an e-mail address: \"not an address\"",
                  "The domain after the \"@\" is not valid: \"bob@\"",
                  "The e-mail address has nothing before the \"@\": \"@example.com\"",
                  "The e-mail address holds more than one \"@\": \"a@@example.com\"",
                  "The e-mail address is longer than 254 characters: \"" + std::string(80, 'a') +
                      "...\""}));
    // The text refused as an address is accepted here: each page brings its own check.
    entries->typed = {"cheap pills, today", "not an address"};
    Child<QPushButton>(sheet->BannedPage(), "add")->click();
    EXPECT_EQ(Child<QListWidget>(*sheet, "bannedList")->count(), 2);
    // One request for each click, so the refusals did not make the page ask again.
    EXPECT_EQ(entries->asked,
              (std::vector<std::pair<int, std::string>>{
                  {kEmailAddressesEntryDialogId, kAddressEntrySeparators},
                  {kBannedContentEntryDialogId, kLineEntrySeparators}}));
    Press(*sheet, "ok");
    EXPECT_EQ(blocked_.GetAll().size(), 2u);
    EXPECT_EQ(banned_.LoadAll().size(), 2u);
}

TEST_F(OptionsTest, ReconfigureRunsTheWizardAndShowsWhatItStored)
{
    // The wizard is shown and worked through inside the hook, so it has finished by the time the
    // hook returns to the sheet.
    hooks_.runSetupWizard = [](QWidget* parent) {
        CInitialSetupWizard wizard(parent);
        wizard.show();
        Child<QLineEdit>(wizard, "period")->setText("0");
        Child<QPushButton>(wizard, "finish")->click();
        EXPECT_TRUE(wizard.isVisible()); // refused
        Child<QLineEdit>(wizard, "period")->setText("12");
        EXPECT_FALSE(Child<QCheckBox>(wizard, "chooseDialUp")->isEnabled());
        Child<QCheckBox>(wizard, "startAtLogin")->setChecked(true);
        Child<QPushButton>(wizard, "finish")->click();
        EXPECT_EQ(wizard.result(), QDialog::Accepted);
    };
    auto sheet = OpenSheet();
    Press(*sheet, "reconfigure");
    // OK of the sheet is never pressed, so these values can only come from the wizard.
    EXPECT_EQ(GetSettingInt(Settings::Service::Period), 12);
    EXPECT_EQ(GetSettingInt(Settings::Execution::Configured), 1);
    EXPECT_TRUE(IsStartWithWindowsEnabled());
    // The sheet was open before the wizard ran and must load its boxes again; otherwise a later OK
    // could write the old values back.
    EXPECT_EQ(Child<QLineEdit>(*sheet, "period")->text(), "12");
    EXPECT_TRUE(Child<QCheckBox>(*sheet, "startAtLogin")->isChecked());
}

TEST_F(OptionsTest, MaintenanceStoresTheDebuggingLevelAsTyped)
{
    // The order matters: "3x" is refused, so the 2 stored by the pass before it must still be
    // there.
    for (const auto& [typed, stored] : {std::pair{"2", 2}, std::pair{"3x", 2}, std::pair{"1", 1}}) {
        fs::path opened;
        // Notes the folder and ignores the failure callback, as if the desktop had opened it.
        CMaintenanceDialog dialog(
            nullptr, [&](const fs::path& folder, std::function<void()>) { opened = folder; });
        dialog.show();
        Child<QLineEdit>(dialog, "debugLevel")->setText(typed);
        Child<CURLLink>(dialog, "openDataFolder")->Activate();
        EXPECT_EQ(opened, testsupport::DataFolder());
        Child<QPushButton>(dialog, "ok")->click();
        // Only the refused text leaves the dialog open. The text is turned into a string because
        // comparing the bare pointers would not compare the characters.
        EXPECT_EQ(dialog.isVisible(), std::string(typed) == "3x") << "refused";
        EXPECT_EQ(GetSettingInt(Settings::Execution::DebugMode), stored);
    }
}

// Edit… of the Other page and the Maintenance dialog's link hand a file and a folder to the
// desktop; when no program takes it, a box says so with the path to open by hand.
TEST_F(OptionsTest, AFileOrFolderNoProgramOpenedIsNamedInABox)
{
    struct Case {
        const char* name;
        bool desktopOpens;
    };
    for (const Case& c : {Case{"a program opens it", true}, Case{"no program opens it", false}}) {
        SCOPED_TRACE(c.name);
        std::vector<fs::path> opened;
        // Reports a failure before it returns, so the caller gets the callback while still inside
        // its own call.
        const DesktopOpener desktop = [&](const fs::path& path, std::function<void()> failed) {
            opened.push_back(path);
            if (!c.desktopOpens)
                failed();
        };
        shownBoxes.clear();
        hooks_.openWithDesktop = desktop;
        auto sheet = OpenSheet();
        Press(*sheet, "editConfig");
        // Takes the opener directly, while the sheet gets the same one through hooks_.
        CMaintenanceDialog maintenance(nullptr, desktop);
        maintenance.show();
        Child<CURLLink>(maintenance, "openDataFolder")->Activate();

        // Both are handed over whether or not a program takes them, in the order of the two
        // actions.
        EXPECT_EQ(opened, (std::vector<fs::path>{GetConfigFilePath(), testsupport::DataFolder()}));
        if (c.desktopOpens) {
            EXPECT_TRUE(shownBoxes.empty());
            continue;
        }
        ASSERT_EQ(shownBoxes.size(), 2u);
        EXPECT_EQ(shownBoxes[0].mainInstruction, "No text editor opened the configuration file.");
        EXPECT_EQ(shownBoxes[0].content, "Open this file with a text editor of your choice:\n" +
                                             GetConfigFilePath().string());
        EXPECT_EQ(shownBoxes[1].mainInstruction, "No file manager opened the data folder.");
        EXPECT_EQ(shownBoxes[1].content, "Open this folder with a file manager of your choice:\n" +
                                             testsupport::DataFolder().string());
    }
}

namespace {

class RecordingBackupRestore : public IBackupRestore {
public:
    // Read at each call, so a test can switch the outcome between two clicks.
    bool succeed = true;
    std::vector<std::string> calls;
    bool Backup(const fs::path& archive, QWidget*) override
    {
        calls.push_back("backup " + archive.filename().string());
        // The result is only a bool; the reason travels through the last error text, where the
        // dialog picks it up for its box.
        if (!succeed)
            SetLastErrorText("Cannot create the archive in the folder \"/backups\": Permission "
                             "denied");
        return succeed;
    }
    bool Restore(const fs::path& archive, QWidget*) override
    {
        calls.push_back("restore " + archive.filename().string());
        return succeed;
    }
};

} // namespace

TEST_F(OptionsTest, BackupDialogAsksBeforeARestoreAndReportsFailures)
{
    auto service = std::make_shared<RecordingBackupRestore>();
    int refreshed = 0;
    CDataArchiveDialog dialog(service, [&] { ++refreshed; });
    // Stand in for the file dialogs, which would wait for a user. The paths need not exist, as the
    // service only notes their names.
    dialog.chooseRestoreFile = [](QWidget*) { return QString("/backups/old.zip"); };
    dialog.chooseBackupFile = [](QWidget*) { return QString("/backups/new.tgz"); };

    // Answering No must end the restore before the service is called.
    boxAnswer = IDNO;
    Child<QPushButton>(dialog, "restore")->click();
    EXPECT_TRUE(service->calls.empty());
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].mainInstruction, "Restore from backup?");

    boxAnswer = IDYES;
    service->succeed = false;
    Child<QPushButton>(dialog, "restore")->click();
    EXPECT_EQ(service->calls, std::vector<std::string>{"restore old.zip"});
    EXPECT_EQ(shownBoxes.back().mainInstruction, "Error restoring data files.");
    // One refresh in all after a declined and a failed restore.
    EXPECT_EQ(refreshed, 1);

    // A failed backup says why and where, as the service said.
    Child<QPushButton>(dialog, "backup")->click();
    EXPECT_EQ(shownBoxes.back().mainInstruction, "Error creating the archive.");
    EXPECT_EQ(shownBoxes.back().content,
              "Cannot create the archive in the folder \"/backups\": Permission denied");
    // The same dialog goes on after the failure, and the earlier error text must not show up in
    // the next box.
    service->succeed = true;
    dialog.OnBackup();
    EXPECT_EQ(shownBoxes.back().mainInstruction, "The backup is done.");
    EXPECT_EQ(shownBoxes.back().content, "Your data files were saved in \"/backups/new.tgz\".");
    // Only the fixed beginning, 18 characters with the last space, is compared; what follows it is
    // left open.
    EXPECT_EQ(CDataArchiveDialog::SuggestedBackupName().left(18), "Pursuivo Backup - ");
}
