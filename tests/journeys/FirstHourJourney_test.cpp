// A new person's first hour under a window manager, with keys and clicks through the display:
// typed text lands in the field that has the keyboard, though a list of earlier addresses was
// open in the field left; at start the first list is current, so that Enter and Alt+E open it;
// the New dialog shows which item has the keyboard; and the subscriber editor shows a member who
// never got a follow-up, and a name made to read the other way round, as they are.
#include "journeys/DisplayInput.h"
#include "journeys/ProgramDriver.h"
#include "journeys/WindowManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <array>
#include <functional>
#include <string>

namespace journeys {
namespace {

QString Text(RunningProgram& program, const QString& target)
{
    return program.Request({{"op", "state"}, {"target", target}})["state"]
        .toObject()["text"]
        .toString();
}

// Keys go to the window the window manager gave the keyboard: it is that window once it is active.
void WaitUntilActive(RunningProgram& program, const QString& window)
{
    EXPECT_TRUE(program.WaitUntil(
        window, [](const QJsonObject& state) { return state["active"].toBool(); }))
        << window.toStdString() << " never got the keyboard";
}

bool ShowsSuggestions(RunningProgram& program, bool shown)
{
    return program.WaitUntil("addressSuggestions", [shown](const QJsonObject& state) {
        return state["visible"].toBool() == shown;
    });
}

TEST(FirstHourJourney, TypedTextLandsInTheFieldThatHasTheKeyboard)
{
    struct Case {
        const char* how;
        const char* left; // an address box, where the list of earlier addresses opens
        const char* reached;
        std::function<bool(RunningProgram&)> move;
    };
    const Case cases[] = {
        {"Alt+S", "from", "subject",
         [](RunningProgram&) { return PressWithAltOnDisplay(DisplayKey::S); }},
        {"Tab", "replyTo", "cc", [](RunningProgram&) { return PressOnDisplay(DisplayKey::Tab); }},
        {"a click", "bcc", "textEditor",
         [](RunningProgram& program) {
             return ClickInto(program, "messageEditorWindow/textEditor");
         }},
    };
    WindowManager windowManager;
    Home home;
    home.MarkSetUp("Garden News <garden@example.test>"); // the boxes offer it
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Readers"); // a message goes to a list
    program.Click("actionCompose");
    program.WaitForWidget("messageEditorWindow/subject");
    // Clicks go where the window is once the window manager has placed it and given it the keys.
    WaitUntilActive(program, "messageEditorWindow");
    ASSERT_FALSE(HasFailure());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const QString left = QString("messageEditorWindow/") + c.left;
        const QString reached = QString("messageEditorWindow/") + c.reached;
        ASSERT_TRUE(ClickInto(program, left));
        WaitForKeyboardIn(program, "messageEditorWindow", c.left);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(TypeOnDisplay("garden"));
        EXPECT_TRUE(ShowsSuggestions(program, true)) << "no earlier address offered";
        ASSERT_TRUE(c.move(program));
        WaitForKeyboardIn(program, "messageEditorWindow", c.reached);
        EXPECT_TRUE(ShowsSuggestions(program, false)) << "the list stayed open";
        ASSERT_TRUE(TypeOnDisplay("Spring news"));
        EXPECT_TRUE(program.WaitUntil(
            reached,
            [](const QJsonObject& state) { return state["text"].toString() == "Spring news"; }))
            << c.reached << " reads \"" << Text(program, reached).toStdString() << "\"";
        EXPECT_EQ(Text(program, left).toStdString(), "garden");
    }
    program.CheckWindow("messageEditorWindow", "typed-into-the-field-with-the-keyboard.png");
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Escape));
    program.WaitForWidget("Yes");
    program.Click("Yes");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
    // No message was saved or sent: the fragments typed are not kept as earlier addresses.
    const std::string config = testsupport::ReadFileBytes(home.DataFolder() / "Zoba.cfg");
    EXPECT_NE(config.find("AddressCount=1\n"), std::string::npos) << config;
}

// A second start with two lists: the keyboard is in the list view and its first list is current,
// so that Enter and Alt+E open that list's sheet without a click.
TEST(FirstHourJourney, AtStartTheFirstListIsCurrentAndEnterOrAltEOpensIt)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    {
        RunningProgram program(home);
        ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
        MakeMailingList(program, "Readers");
        MakeMailingList(program, "Club");
        program.ExitThroughMenu();
        ASSERT_EQ(program.WaitForExit(), 0);
    }
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    WaitForKeyboardIn(program, "mainFrame", "listIconView");
    ASSERT_FALSE(HasFailure());
    const QJsonObject lists = program.WaitForWidget("listIconView");
    ASSERT_EQ(lists["rows"].toInt(), 2);
    EXPECT_EQ(lists["currentRow"].toInt(), 0);
    const QString first = FirstColumn(program, "listIconView").value(0);
    const struct {
        const char* how;
        std::function<bool()> press;
    } ways[] = {{"Enter", [] { return PressOnDisplay(DisplayKey::Return); }},
                {"Alt+E", [] { return PressWithAltOnDisplay(DisplayKey::E); }}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ASSERT_TRUE(way.press());
        const QJsonObject name = program.WaitForWidget("listPropertySheet/generalPage/name");
        EXPECT_EQ(name["text"].toString().toStdString(), first.toStdString());
        program.Click("listPropertySheet/cancel");
        ASSERT_TRUE(WaitForMainWindowAlone(program));
        WaitForKeyboardIn(program, "mainFrame", "listIconView");
    }
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

QString Look(RunningProgram& program, const QString& target)
{
    const QJsonObject look = program.Request({{"op", "look"}, {"target", target}});
    EXPECT_TRUE(look["ok"].toBool()) << look["error"].toString().toStdString();
    return look["look"].toString();
}

// New by its key, and Tab: the item that has the keyboard looks different from when it has not,
// at once as the dialog opens and after the Tab.
TEST(FirstHourJourney, TheNewDialogMarksTheItemThatHasTheKeyboard)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    WaitForKeyboardIn(program, "mainFrame", "listIconView");
    ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::N));
    WaitForKeyboardIn(program, "newItemDialog", "newItem0");
    ASSERT_FALSE(HasFailure());
    const QString first = "newItemDialog/newItem0";
    const QString second = "newItemDialog/newItem1";
    const QString firstWithKeyboard = Look(program, first);
    const QString secondWithout = Look(program, second);
    program.CheckWindow("newItemDialog", "new-dialog-keyboard-on-first.png");
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Tab));
    WaitForKeyboardIn(program, "newItemDialog", "newItem1");
    EXPECT_NE(Look(program, first), firstWithKeyboard) << "the item left looks as before";
    EXPECT_NE(Look(program, second), secondWithout) << "the item reached looks as before";
    program.CheckWindow("newItemDialog", "new-dialog-keyboard-on-second.png");
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Escape));
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

std::string StoredLastName(const Home& home, const std::string& email)
{
    sqlite3* database = nullptr;
    std::string last = "(no such member)";
    const std::string path = (home.DataFolder() / "members.db3").string();
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(database, 60000);
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(database, "SELECT last FROM members WHERE email = ?", -1, &query,
                           nullptr);
        sqlite3_bind_text(query, 1, email.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(query) == SQLITE_ROW)
            last = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        sqlite3_finalize(query);
    }
    sqlite3_close(database);
    return last;
}

// A subscriber whose name was made to read the other way round ("Eve" and a right-to-left
// override before "gpj.exe", which would show as "exe.jpg"), who never got a follow-up. The grid
// and the subscriber editor, opened by its Alt key, show the override by its code point; the
// editor says the member got nothing rather than a time. The name cut and pasted twice by the
// desktop's keys keeps its override, and Ctrl+Z takes back the second paste whole: Enter (OK)
// stores its last word with the override as the character, not as the letters of its name.
TEST(FirstHourJourney, TheSubscriberEditorShowsANameThatTurnsTextAroundAndAnUnsentMemberAsTheyAre)
{
    const std::string reversed = "\xE2\x80\xAE"
                                 "gpj.exe";
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Readers", [&] {
        ShowTab(program, "listPropertySheet/pages", "Subscribers");
        program.WaitForWidget("subscribersPage/add");
        program.Click("subscribersPage/add");
        program.WaitForWidget("editMemberDialog/email");
        Type(program, "editMemberDialog/email", "eve@example.org");
        Type(program, "editMemberDialog/fullName", QString::fromStdString("Eve " + reversed));
        program.Click("editMemberDialog/ok");
        EXPECT_TRUE(program.WaitUntil(
            "subscribersPage/subscriberCount",
            [](const QJsonObject& count) { return count["text"].toString() == "1"; }))
            << "the subscriber was not added";
    });
    program.Click("actionEdit");
    ShowTab(program, "listPropertySheet/pages", "Subscribers");
    const QJsonArray rows = program.WaitForWidget("subscribersPage/subscribers")["cells"].toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toArray()[2].toString().toStdString(), "<U+202E>gpj.exe");

    program.Request({{"op", "select"}, {"target", "subscribersPage/subscribers"}, {"row", 0}});
    WaitUntilActive(program, "listPropertySheet");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::E));
    const QJsonObject name = program.WaitForWidget("editMemberDialog/fullName");
    EXPECT_EQ(name["text"].toString().toStdString(), "Eve \U0010202Egpj.exe"); // drawn as its name
    EXPECT_EQ(Text(program, "editMemberDialog/sentAt").toStdString(), "(none)");
    program.CheckWindow("editMemberDialog", "subscriber-named-backwards.png");

    // The whole name cut and pasted twice.
    const std::array<int, 4> box = ScreenBox(program, "editMemberDialog/fullName");
    ASSERT_TRUE(ClickOnDisplay(box[0] + box[2] / 2, box[1] + box[3] / 2));
    WaitForKeyboardIn(program, "editMemberDialog", "fullName");
    for (DisplayKey key : {DisplayKey::A, DisplayKey::X})
        ASSERT_TRUE(PressWithControlOnDisplay(key));
    // Once the box is empty, the clipboard holds the override itself, as another program sees it.
    EXPECT_TRUE(program.WaitUntil("editMemberDialog/fullName", [](const QJsonObject& cut) {
        return cut["text"].toString().isEmpty();
    })) << "the name was not cut";
    for (DisplayKey key : {DisplayKey::V, DisplayKey::V})
        ASSERT_TRUE(PressWithControlOnDisplay(key));
    const QString shown = name["text"].toString();
    EXPECT_TRUE(program.WaitUntil("editMemberDialog/fullName", [&](const QJsonObject& pasted) {
        return pasted["text"].toString() == shown + shown;
    })) << "the name was not cut and pasted twice";
    ASSERT_TRUE(PressWithControlOnDisplay(DisplayKey::Z));
    EXPECT_TRUE(program.WaitUntil("editMemberDialog/fullName", [&](const QJsonObject& undone) {
        return undone["text"].toString() == shown;
    })) << "Ctrl+Z did not take the second paste back";
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Return));
    // The sheet's OK is for once Enter has closed the editor: the sheet has the keyboard again.
    WaitUntilActive(program, "listPropertySheet");
    program.Click("listPropertySheet/ok");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    EXPECT_EQ(StoredLastName(home, "eve@example.org"), reversed);
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
