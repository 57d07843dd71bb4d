// The Dial-up page of the options sheet and of the first-run wizard, offscreen, over a dial-up
// helper script of the test's own that keeps its phone book in a file: when the page is there,
// what it lists and stores, what Add, Edit and Delete run, what a failing or hanging helper shows,
// and that the helper never holds up the GUI thread.
#include "gui/options/ConnectionProp.h"
#include "gui/options/OptionsDialog.h"
#include "gui/shell/SetupWizard.h"

#include "memberdaemon/BannedContentStore.h"
#include "memberdaemon/BlockedAddressMapper.h"
#include "support/RecordingScript.h"
#include "support/TestSupport.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "../controls/QtTestApplication.h"
#include "../controls/WidgetTesting.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Notes each call; for the first argument, waits for the file "release" when "hold<argument>"
// exists, never ends when "hang<argument>" exists (noting its process id in "pid", and ignoring
// SIGTERM when "ignore-term" exists), and fails with the words of "err<argument>" when that
// exists. Otherwise it keeps its phone book in "book.txt".
const char* const phoneBookHelper = R"sh(if [ -f "$here/hold$1" ]; then
    while [ ! -f "$here/release" ]; do sleep 0.05; done
fi
if [ -f "$here/hang$1" ]; then
    [ -f "$here/ignore-term" ] && trap '' TERM
    echo $$ > "$here/pid"
    exec sleep 600
fi
if [ -f "$here/err$1" ]; then cat "$here/err$1" >&2; exit 3; fi
book="$here/book.txt"
case "$1" in
-list) cat "$book" ;;
-new) echo "New ISP" >> "$book" ;;
-edit) awk -v name="$2" '{ if ($0 == name) print name " (edited)"; else print }' "$book" > "$book.new"
       mv "$book.new" "$book" ;;
-delete) grep -vxF -- "$2" "$book" > "$book.new"; mv "$book.new" "$book" ;;
esac
)sh";

// The parts of a message box request that the tests compare, copied out because the request
// belongs to the caller.
struct ShownBox {
    std::string mainInstruction;
    unsigned flags;
};
// Boxes in the order they were shown. They live outside the fixture because the hook is a plain
// function, which has no fixture to reach.
std::vector<ShownBox> shownBoxes;
// The button that the next boxes are answered with. SetUp puts it back to Yes, so a test that sets
// No does not affect the one after it.
int boxAnswer = IDYES;

// Stands in for the user: it notes the box and answers at once, so no modal box waits for a click
// that never comes offscreen.
int RecordBox(MessageBoxRequest& request)
{
    shownBoxes.push_back({request.mainInstruction, request.flags});
    return boxAnswer;
}

// The names in row order. It finds the list by object name, so it serves the options sheet and the
// wizard alike.
QStringList Entries(QWidget& window)
{
    QStringList texts;
    auto* list = Child<QListWidget>(window, "connectionList");
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// Replaces the selection with the rows of these names; a name that is not listed is passed over in
// silence. Rows are marked as selected without becoming the current row, which matters where a
// test checks the current row.
void Select(QWidget& window, const QStringList& names)
{
    auto* list = Child<QListWidget>(window, "connectionList");
    list->clearSelection();
    for (int row = 0; row < list->count(); ++row)
        if (names.contains(list->item(row)->text()))
            list->item(row)->setSelected(true);
}

// Gives the label's text even while the label is hidden, so a check of visibility has to be made
// separately.
QString Text(QWidget& window, const char* label)
{
    return Child<QLabel>(window, label)->text();
}

// Takes any control, not just buttons. Qt counts a widget as disabled when one of its parents is,
// so this also sees a page or group that was switched off as a whole.
bool Enabled(QWidget& window, const char* button)
{
    return Child<QWidget>(window, button)->isEnabled();
}

// Gives each test a phone book of two entries, a helper script that works on it, and recorded
// message boxes. The folder is declared first because the helper's path and the blocked address
// store are initialised from it.
class DialUpPage : public testing::Test {
protected:
    fs::path folder_ = testsupport::MakeScratchFolder("dialup-page");
    fs::path helper_ = folder_ / "phone-book-helper";
    DataLayer::BlockedAddressMapper blocked_{folder_ / "blocked.db3", nullptr};
    BannedContentStore banned_;

    // The settings file is removed before the helper's path is stored; the other way round the
    // path would be lost and the sheet would open without its Dial-up page.
    void SetUp() override
    {
        banned_.Open(folder_ / "banned.db3");
        fs::remove(GetConfigFilePath());
        // The script body relies on $here for its folder, so the control files that the tests drop
        // into folder_ are the ones it looks for.
        testsupport::WriteRecordingScript(helper_, "", phoneBookHelper);
        testsupport::WriteFileBytes(folder_ / "book.txt", "Office ISP\nHome Modem\n");
        SetSettingString(helper_.string(), Settings::Connection::DialUpHelper);
        shownBoxes.clear();
        boxAnswer = IDYES;
        SetMessageBoxHook(&RecordBox);
    }
    // The hook and the settings outlast the fixture, so both are undone here; otherwise a later
    // test would find this one's helper path and canned answers.
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        fs::remove(GetConfigFilePath());
    }

    // Opens the sheet and, when it has a Dial-up page, brings that page to the front. Index 1 is
    // that page only when a usable helper is set, hence the check. On return the page may still be
    // waiting for its first list call.
    std::unique_ptr<COptionsDialog> OpenSheet()
    {
        auto sheet =
            std::make_unique<COptionsDialog>(nullptr, 0, OptionsHooks{}, blocked_, banned_);
        sheet->show();
        if (sheet->ConnectionPage())
            sheet->SetActivePage(1);
        return sheet;
    }
    // The sheet's Dial-up page once its helper call ended.
    CConnectionProp& SettledPage(COptionsDialog& sheet)
    {
        CConnectionProp* page = sheet.ConnectionPage();
        EXPECT_NE(page, nullptr);
        // The list arrives while events are processed, so the wait has to run the event loop;
        // sleeping here would leave the page busy.
        EXPECT_TRUE(ProcessEventsUntil([page] { return !page->IsBusy(); }));
        return *page;
    }
    // Creates one of the script's control files, such as "err-new" or "hang-list". The words
    // matter only for the "err" files, which the script prints as its error text; the others count
    // by being there.
    void Touch(const std::string& name)
    {
        testsupport::WriteFileBytes(folder_ / name, "Error: modem unplugged\n");
    }

    // One string for each run of the helper, with each argument in its own brackets: editing "Home
    // Modem" gives "[-edit][Home Modem]".
    std::vector<std::string> TakeCalls() { return testsupport::TakeRecordedCalls(folder_); }
};

// No helper and a path to a missing file both give the sheet its four other pages. A helper that
// can run adds a fifth at index 1, the index that OpenSheet activates.
TEST_F(DialUpPage, ShownOnlyWithAHelperThatCanRun)
{
    for (const std::string& helper : {std::string(), (folder_ / "missing").string()}) {
        SetSettingString(helper, Settings::Connection::DialUpHelper);
        auto sheet = OpenSheet();
        EXPECT_EQ(sheet->ConnectionPage(), nullptr) << helper;
        EXPECT_EQ(sheet->PageCount(), 4);
    }
    SetSettingString(helper_.string(), Settings::Connection::DialUpHelper);
    auto sheet = OpenSheet();
    ASSERT_EQ(sheet->PageCount(), 5);
    EXPECT_EQ(sheet->Page(1), sheet->ConnectionPage());
    EXPECT_EQ(sheet->Page(1)->windowTitle(), "Dial-&up");
}

TEST_F(DialUpPage, ListsTheEntriesAndStoresTheDefaultAndTheChoicesOnOk)
{
    // A default that differs from an entry only in case shows as stored.
    SetSettingString("office isp", Settings::Connection::Default);
    // The stored number picks the radio button: 0 is never dial, 1 dial when not connected, 2
    // always dial. This test meets all three, reading 1 and 0 and storing 2 and 0.
    SetSettingInt(1, Settings::Connection::Dial);
    auto sheet = OpenSheet();
    SettledPage(*sheet);
    EXPECT_EQ(Entries(*sheet), (QStringList{"Office ISP", "Home Modem"}));
    EXPECT_EQ(Text(*sheet, "defaultConnection"), "office isp");
    EXPECT_TRUE(Child<QRadioButton>(*sheet, "dialWhenNotConnected")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(*sheet, "hangUp")->isChecked());
    // With nothing selected there is no entry for these buttons to work on.
    for (const char* button : {"deleteConnection", "editConnection", "setDefault"})
        EXPECT_FALSE(Enabled(*sheet, button)) << button;

    // Delete takes several entries at once, while Edit and Set Default need exactly one.
    Select(*sheet, {"Office ISP", "Home Modem"});
    EXPECT_TRUE(Enabled(*sheet, "deleteConnection"));
    EXPECT_FALSE(Enabled(*sheet, "editConnection"));
    EXPECT_FALSE(Enabled(*sheet, "setDefault"));
    Select(*sheet, {"Home Modem"});
    EXPECT_TRUE(Enabled(*sheet, "editConnection"));
    Child<QPushButton>(*sheet, "setDefault")->click();
    EXPECT_EQ(Text(*sheet, "defaultConnection"), "Home Modem");
    Child<QRadioButton>(*sheet, "alwaysDial")->setChecked(true);
    Child<QCheckBox>(*sheet, "hangUp")->setChecked(true);
    // The page holds the new default itself until OK, so the old value must still be in the
    // settings here.
    EXPECT_EQ(GetSettingString(Settings::Connection::Default), "office isp") << "stored before OK";
    Child<QPushButton>(*sheet, "ok")->click();
    ASSERT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(GetSettingString(Settings::Connection::Default), "Home Modem");
    EXPECT_EQ(GetSettingInt(Settings::Connection::Dial), 2);
    EXPECT_EQ(GetSettingInt(Settings::Connection::HangUp), 1);
    // The default and the choices are kept in the settings alone: storing them runs no helper, so
    // the one list call from opening the page is all there is.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"[-list]"});

    // A default gone from the phone book shows, and is stored, as none.
    SetSettingString("Gone ISP", Settings::Connection::Default);
    SetSettingInt(0, Settings::Connection::Dial);
    // The new sheet is built before the assignment destroys the old one, so it takes its values
    // from the settings and not from the first sheet's controls.
    sheet = OpenSheet();
    SettledPage(*sheet);
    // Unlike "office isp", this name matches no entry even when case is ignored, so it is not
    // shown, and OK then overwrites it with an empty string.
    EXPECT_EQ(Text(*sheet, "defaultConnection"), "");
    EXPECT_TRUE(Child<QRadioButton>(*sheet, "neverDial")->isChecked());
    Child<QPushButton>(*sheet, "ok")->click();
    EXPECT_EQ(GetSettingString(Settings::Connection::Default), "");
    EXPECT_EQ(GetSettingInt(Settings::Connection::Dial), 0);
}

// Each change is two helper runs, the change itself and then a new "-list", so the list shows the
// phone book as the helper left it and not what the page expected.
TEST_F(DialUpPage, AddEditAndDeleteRunTheHelperAndTheListShowsWhatItHoldsThen)
{
    auto sheet = OpenSheet();
    CConnectionProp& page = SettledPage(*sheet);
    Child<QPushButton>(*sheet, "addConnection")->click();
    // Waits for the third row itself, which appears only after the "-list" that follows "-new".
    ASSERT_TRUE(ProcessEventsUntil([&] { return Entries(*sheet).size() == 3; }));
    EXPECT_EQ(Entries(*sheet), (QStringList{"Office ISP", "Home Modem", "New ISP"}));

    Select(*sheet, {"Home Modem"});
    Child<QPushButton>(*sheet, "editConnection")->click();
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return Entries(*sheet).contains("Home Modem (edited)"); }));
    // The new name can be on show before the page has finished, and a busy page takes no further
    // phone-book call, so the test waits before it goes on to Delete.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !page.IsBusy(); }));
    // The edited entry has a new name, so it can't be found again by the old one; the page goes by
    // position. Select did not make this row current, so the page must have done it.
    EXPECT_EQ(Child<QListWidget>(*sheet, "connectionList")->currentRow(), 1) << "the same row";

    // Delete asks first; No deletes nothing. The Delete key is the button's twin.
    Select(*sheet, {"Office ISP", "New ISP"});
    boxAnswer = IDNO;
    Child<QPushButton>(*sheet, "deleteConnection")->click();
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_EQ(shownBoxes[0].mainInstruction, "Delete the selection?");
    // MB_DEFBUTTON2 makes No the default, so pressing Enter by reflex deletes nothing.
    EXPECT_EQ(shownBoxes[0].flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    boxAnswer = IDYES;
    QKeyEvent deleteKey(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // Sent straight to the list, so the test doesn't depend on which widget has the focus
    // offscreen. The question is asked again and answered Yes by the hook.
    QApplication::sendEvent(Child<QListWidget>(*sheet, "connectionList"), &deleteKey);
    ASSERT_TRUE(ProcessEventsUntil([&] { return Entries(*sheet).size() == 1; }));
    EXPECT_EQ(Entries(*sheet), QStringList{"Home Modem (edited)"});
    // The whole record of the test. The declined deletion left no call, and the accepted one ran
    // the helper once for each name, in list order, with a single "-list" after both.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               "[-list]", "[-new]", "[-list]", "[-edit][Home Modem]", "[-list]",
                               "[-delete][Office ISP]", "[-delete][New ISP]", "[-list]"}));
}

// A failing helper gives the phone book's error text with its code and its own words: in a box
// for Add, Edit and Delete, on the page (which it disables) when the list cannot be read. A helper
// that hangs is ended at its bound, and the text says so.
TEST_F(DialUpPage, AHelperThatFailsOrHangsShowsWhy)
{
    auto sheet = OpenSheet();
    CConnectionProp& page = SettledPage(*sheet);
    struct Case {
        const char* option;
        const char* button;
        const char* text;
    };
    // The (3) is the script's own exit code and the words after it are what it wrote to its error
    // output, without the line end. Edit and Delete share one text.
    const Case cases[] = {
        {"-new", "addConnection", "Failed to create a RAS connection : (3) Error: modem unplugged"},
        {"-edit", "editConnection",
         "An error occurred while editing a RAS connection : (3) Error: modem unplugged"},
        {"-delete", "deleteConnection",
         "An error occurred while editing a RAS connection : (3) Error: modem unplugged"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.option);
        // Only the option under test fails, as the script looks for a file named after its first
        // argument; "-list" goes on working.
        Touch(std::string("err") + test.option);
        // Edit and Delete need a selected entry; Add takes no notice of it.
        Select(*sheet, {"Office ISP"});
        shownBoxes.clear();
        Child<QPushButton>(*sheet, test.button)->click();
        ASSERT_TRUE(ProcessEventsUntil([&] { return !page.IsBusy(); }));
        ASSERT_FALSE(shownBoxes.empty());
        // The last box is the one to compare: Delete shows its question first, so it leaves two
        // boxes where the others leave one.
        EXPECT_EQ(shownBoxes.back().mainInstruction, test.text);
        EXPECT_EQ(shownBoxes.back().flags, MB_OK | MB_ICONERROR);
        EXPECT_TRUE(sheet->isVisible());
    }
    // The script exits before it reaches the phone book when an "err" file exists, so all three
    // failures leave the entries as they were.
    EXPECT_EQ(Entries(*sheet), (QStringList{"Office ISP", "Home Modem"}));

    Touch("err-list");
    // Loads again on the open page, which runs "-list" anew, this time into the failure.
    page.LoadSettings();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !page.IsBusy(); }));
    EXPECT_EQ(Text(*sheet, "phonebookStatus"),
              "Failed to enumerate the RAS connections : (3) Error: modem unplugged");
    // Without a list there is nothing to choose from, so the dialling choices are switched off
    // along with the phone-book controls.
    for (const char* control : {"connectionList", "addConnection", "alwaysDial", "hangUp"})
        EXPECT_FALSE(Enabled(*sheet, control)) << control;

    fs::remove(folder_ / "err-list");
    Touch("hang-list");
    RasHelperLimits limits;
    // A short bound for list calls keeps the test quick; the script would sleep for 600 seconds.
    limits.query = std::chrono::milliseconds(300);
    page.SetHelperLimits(limits);
    page.LoadSettings();
    // Checked before events run again, so the helper is still hanging: the load itself has lifted
    // the disabling left by the failure before it.
    EXPECT_TRUE(Enabled(*sheet, "alwaysDial")) << "a new load starts afresh";
    ASSERT_TRUE(ProcessEventsUntil([&] { return !page.IsBusy(); }));
    // A helper that was stopped gave no exit code or words of its own, so the page supplies both,
    // naming the helper's path and the bound of 300 milliseconds set above.
    EXPECT_EQ(Text(*sheet, "phonebookStatus"),
              QString::fromStdString("Failed to enumerate the RAS connections : (110) The dial-up "
                                     "helper \"" +
                                     helper_.string() +
                                     "\" did not finish within 300 milliseconds and was stopped."));
}

// The GUI thread runs on while the helper works: the page says what it waits for and takes no
// second phone-book call. Closing the sheet leaves a helper that never ends to its worker, which
// ends it (SIGKILL for one that ignores SIGTERM); the program's exit waits for that.
TEST_F(DialUpPage, TheHelperNeverHoldsUpTheGuiThread)
{
    Touch("hold-list");
    auto sheet = OpenSheet();
    CConnectionProp* page = sheet->ConnectionPage();
    ASSERT_NE(page, nullptr);
    // The script notes its call before it starts to wait for "release", so this file shows that
    // the helper is running and held.
    ASSERT_TRUE(ProcessEventsUntil([&] { return fs::exists(folder_ / "calls.txt"); }));
    EXPECT_TRUE(page->IsBusy());
    EXPECT_EQ(Text(*sheet, "phonebookStatus"), "Reading the dial-up connections...");
    EXPECT_FALSE(Enabled(*sheet, "addConnection"));
    // The dialling choices stay usable during the read, unlike Add. This choice is made on purpose
    // before the list arrives, to see that its arrival doesn't reset it.
    Child<QRadioButton>(*sheet, "alwaysDial")->setChecked(true);
    // Frees the script, which looks for this file every 0.05 seconds. The file stays, so
    // "hold-list" delays no later call of this test.
    testsupport::WriteFileBytes(folder_ / "release", "");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !page->IsBusy(); }));
    EXPECT_EQ(Entries(*sheet), (QStringList{"Office ISP", "Home Modem"}));
    EXPECT_TRUE(Enabled(*sheet, "addConnection"));
    EXPECT_FALSE(Child<QLabel>(*sheet, "phonebookStatus")->isVisible());
    EXPECT_TRUE(Child<QRadioButton>(*sheet, "alwaysDial")->isChecked())
        << "the list kept the choice";

    // One call only: neither the wait nor the choice made during it started another.
    EXPECT_EQ(TakeCalls(), std::vector<std::string>{"[-list]"});

    Touch("hang-list");
    // The script ignores SIGTERM before its exec, and an ignored signal stays ignored across exec,
    // so the sleep that replaces it ignores it too. Only SIGKILL ends it.
    Touch("ignore-term");
    page->LoadSettings();
    // The process id is written after the signal has been set to be ignored, so once the file is
    // there the helper is in the state this test needs.
    ASSERT_TRUE(ProcessEventsUntil([&] { return fs::exists(folder_ / "pid"); }));
    ASSERT_TRUE(page->IsBusy());
    // Destroys the page along with the sheet, so from here on the pointer is dangling and only the
    // static functions may be used.
    sheet.reset();
    // A call still pending right after the reset shows that closing the sheet did not wait for the
    // helper to end.
    EXPECT_GE(CConnectionProp::PendingCalls(), 1u) << "the GUI thread waited for the helper";
    CConnectionProp::WaitForEndingCalls();
    EXPECT_EQ(CConnectionProp::PendingCalls(), 0u);
    // The script keeps its process id across exec, so the noted id is that of the sleep, and it
    // must be gone once the wait has returned.
    EXPECT_FALSE(testsupport::ProcessRuns(testsupport::ReadFileBytes(folder_ / "pid")));
}

// A helper that lists more than the page shows: the first names, readable ones only, and a note
// that names the bound.
TEST_F(DialUpPage, AFloodOfNamesShowsTheFirstWithANote)
{
    // A lone byte E9 followed by a space is not valid UTF-8, so this name can't be shown. Being
    // first, it also shows that a dropped name takes up none of the 2000 places.
    std::string flood = "Caf\xE9 in Latin-1\n";
    for (int name = 0; name < 3000; ++name)
        flood += "ISP " + std::to_string(name) + "\n";
    testsupport::WriteFileBytes(folder_ / "book.txt", flood);
    auto sheet = OpenSheet();
    SettledPage(*sheet);
    const QStringList entries = Entries(*sheet);
    // Of 3001 lines one is unreadable and 3000 are good; the first 2000 good ones are "ISP 0" to
    // "ISP 1999".
    ASSERT_EQ(entries.size(), 2000);
    EXPECT_EQ(entries.front(), "ISP 0");
    EXPECT_EQ(entries.back(), "ISP 1999");
    // The count of names left out covers the unreadable one alone; the 1000 names beyond the bound
    // are told of by the first sentence.
    EXPECT_EQ(Text(*sheet, "phonebookStatus"),
              "The dial-up helper listed more than 2000 connections: only the first 2000 are "
              "shown. 1 name was left out: it is not readable text, or longer than 256 bytes.");
    // The note does not disable the page as a failure does: even the last row shown can be made
    // the default.
    Select(*sheet, {"ISP 1999"});
    Child<QPushButton>(*sheet, "setDefault")->click();
    EXPECT_EQ(Text(*sheet, "defaultConnection"), "ISP 1999");
}

TEST_F(DialUpPage, TheWizardOffersThePageWhenAHelperIsSet)
{
    // Starts from never dial, so the 1 found at the end can only come from the choice made in the
    // wizard.
    SetSettingInt(0, Settings::Connection::Dial);
    CInitialSetupWizard wizard(nullptr);
    wizard.show();
    auto* choose = Child<QCheckBox>(wizard, "chooseDialUp");
    ASSERT_TRUE(choose->isEnabled());
    EXPECT_EQ(wizard.PageCount(), 1);
    EXPECT_TRUE(Child<QPushButton>(wizard, "finish")->isVisible());
    // Ticking the box adds the second page at once, and Next takes the place of Finish because the
    // first page is no longer the last. Clearing it undoes both.
    choose->setChecked(true);
    EXPECT_EQ(wizard.PageCount(), 2);
    EXPECT_TRUE(Child<QPushButton>(wizard, "next")->isVisible());
    EXPECT_FALSE(Child<QPushButton>(wizard, "finish")->isVisible());
    choose->setChecked(false);
    EXPECT_EQ(wizard.PageCount(), 1);
    EXPECT_TRUE(Child<QPushButton>(wizard, "finish")->isVisible());
    choose->setChecked(true);

    Child<QLineEdit>(wizard, "period")->setText("9");
    // Next stores the first step straight away, while the dial-up choices are checked only after
    // Finish.
    Child<QPushButton>(wizard, "next")->click();
    EXPECT_EQ(GetSettingInt(Settings::Service::Period), 9) << "step one is stored on Next";
    ASSERT_EQ(wizard.Page(wizard.ActivePageIndex()), &wizard.DialUpPage());
    EXPECT_EQ(wizard.DialUpPage().windowTitle(), "Pursuivo Setup");
    EXPECT_TRUE(Child<QPushButton>(wizard, "finish")->isVisible());
    // The page in the wizard reads its list through the helper as it does in the sheet, so the
    // entries can be compared only once it is no longer busy.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !wizard.DialUpPage().IsBusy(); }));
    EXPECT_EQ(Entries(wizard), (QStringList{"Office ISP", "Home Modem"}));
    Select(wizard, {"Office ISP"});
    Child<QPushButton>(wizard, "setDefault")->click();
    Child<QRadioButton>(wizard, "dialWhenNotConnected")->setChecked(true);
    Child<QPushButton>(wizard, "finish")->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_EQ(GetSettingString(Settings::Connection::Default), "Office ISP");
    EXPECT_EQ(GetSettingInt(Settings::Connection::Dial), 1);
}

} // namespace
