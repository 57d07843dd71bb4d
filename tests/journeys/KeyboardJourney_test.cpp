// The keyboard as a person uses it, under a window manager, with keys given through the display:
// each dialog of the main window opens with the keyboard in its first field, and Esc closes it
// and gives the keyboard back to the main window; the outgoing server's Test dialog runs its test
// on Enter after the addresses are typed; a backup into a folder that takes no file, chosen with
// the keys alone, says why and where; in the message editor Tab goes from the Subject into the
// body; a subscriber field is added with Enter and deleted with Alt+T; an Alt letter that no
// control takes is neither typed into a box nor a search in a list; letters typed at once after a
// jump away from a follow-up's From while its list shows go where the keyboard went.
#include "journeys/DisplayInput.h"
#include "journeys/ProgramDriver.h"
#include "journeys/WindowManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>
#include <unistd.h>

namespace journeys {
namespace {

TEST(KeyboardJourney, EachDialogOfTheMainWindowOpensWithTheKeyboardInItsFirstField)
{
    struct Case {
        const char* command;
        const char* window;
        const char* firstField;
    };
    const Case cases[] = {
        {"actionNew", "newItemDialog", "newItem0"}, // the kind chosen beforehand
        {"actionOptions", "optionsSheet", "qt_tabwidget_tabbar"},
        {"actionBackup", "dataArchiveDialog", "backup"},
        {"actionAbout", "aboutDialog", "makerLink"},
    };
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        program.Click(c.command);
        WaitForKeyboardIn(program, c.window, c.firstField);
        ASSERT_TRUE(PressOnDisplay(DisplayKey::Escape));
        EXPECT_TRUE(WaitForMainWindowAlone(program)) << "Esc did not close it";
        WaitForKeyboardIn(program, "mainFrame", "listIconView");
    }
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// The outgoing server's Test dialog, opened from Options > Mail Settings > Outgoing Mail > Add:
// the addresses typed as a person types them, the second one the same as the first (so that the
// list of earlier addresses offers it as it is typed), and Enter runs the test. Mail for the
// reserved null host counts as sent without a server.
TEST(KeyboardJourney, TheServerTestDialogRunsItsTestOnEnter)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    program.Click("actionOptions");
    program.WaitForWidget("optionsSheet/mailSettingsPage/outgoingAccounts");
    program.Click("optionsSheet/mailSettingsPage/outgoingAccounts");
    program.WaitForWidget("mailSettings/pages");
    StartOutgoingServerInMailSettings(program);
    program.Click("outgoingAccountDialog/testSettings");

    WaitForKeyboardIn(program, "outgoingAccountTestDialog", "from");
    ASSERT_TRUE(TypeOnDisplay("desk@nullhost.invalid"));
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Tab));
    ASSERT_TRUE(TypeOnDisplay("desk@nullhost.invalid"));
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Return));
    QString log;
    EXPECT_TRUE(program.WaitUntil("outgoingAccountTestDialog/log", [&log](const QJsonObject& state) {
        log = state["text"].toString();
        return log.contains("Success!");
    })) << "Enter ran no test; the log says: " << log.toStdString();
    EXPECT_TRUE(log.startsWith("Sending test message from desk@nullhost.invalid to "
                               "desk@nullhost.invalid..."))
        << log.toStdString();
    program.CheckWindow("outgoingAccountTestDialog", "server-test-by-keys.png");
    program.Click("outgoingAccountTestDialog/close");
    program.WaitForWidget("outgoingAccountDialog/cancel");
    program.Click("outgoingAccountDialog/cancel");
    program.WaitForWidget("mailSettings/cancel");
    program.Click("mailSettings/cancel");
    program.WaitForWidget("optionsSheet/cancel");
    program.Click("optionsSheet/cancel");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

QString TextOf(RunningProgram& program, const QString& target)
{
    return program.Request({{"op", "state"}, {"target", target}})["state"]
        .toObject()["text"]
        .toString();
}

// A message to a list, whose To… button takes a press: Alt+S, a subject, Tab and a body typed on,
// in plain text and in HTML, where Escape asks whether to close. The HTML body is read back in
// plain text.
TEST(KeyboardJourney, TabFromTheSubjectGoesIntoTheBody)
{
    struct Case {
        const char* format;
        const char* body;
    };
    const Case cases[] = {{"Plain Text", "textEditor"}, {"HTML", "htmlEditor"}};
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Readers");
    program.Click("actionCompose");
    program.WaitForWidget("messageEditorWindow/subject");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const QString body = QString("messageEditorWindow/") + c.body;
        Type(program, "messageEditorWindow/ID_FORMAT", c.format);
        program.WaitForWidget(body);
        ASSERT_TRUE(program.WaitUntil("messageEditorWindow", [](const QJsonObject& state) {
            return state["active"].toBool();
        })) << "the editor never got the keyboard";
        ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::S));
        WaitForKeyboardIn(program, "messageEditorWindow", "subject");
        ASSERT_TRUE(TypeOnDisplay("Roses"));
        ASSERT_TRUE(PressOnDisplay(DisplayKey::Tab));
        EXPECT_TRUE(program.WaitUntil(body, [](const QJsonObject& state) {
            return state["focused"].toBool();
        })) << "Tab did not reach the body; the keyboard is in "
            << program.WaitForWidget("messageEditorWindow")["focusWidget"].toString().toStdString();
        ASSERT_TRUE(TypeOnDisplay(" are out"));
        EXPECT_TRUE(program.WaitUntil("messageEditorWindow", [](const QJsonObject& state) {
            return state["active"].toBool();
        })) << "another window took the keys";
        // Escape in the body asks, as from any other field; No keeps the message.
        ASSERT_TRUE(PressOnDisplay(DisplayKey::Escape));
        program.WaitForWidget("No");
        program.Click("No");
        // The HTML body is read in plain text; a question whether to drop its formatting is
        // answered Yes.
        if (QString(c.format) == "HTML")
            Type(program, "messageEditorWindow/ID_FORMAT", "Plain Text");
        EXPECT_TRUE(program.WaitUntil("messageEditorWindow/textEditor", [&](const QJsonObject& state) {
            program.Request({{"op", "click"}, {"target", "Yes"}});
            return state["visible"].toBool() && state["text"].toString().trimmed() == "are out";
        })) << "the body reads \""
            << TextOf(program, "messageEditorWindow/textEditor").toStdString() << "\"";
        EXPECT_EQ(TextOf(program, "messageEditorWindow/subject").toStdString(), "Roses");
        Type(program, "messageEditorWindow/textEditor", "");
        Type(program, "messageEditorWindow/subject", "");
    }
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Escape));
    program.WaitForWidget("Yes");
    program.Click("Yes");
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// Backup, Enter on its first button, the archive's path typed into the file dialog and Enter: the
// folder takes no file, and the box says so with the folder and the reason; Enter closes it.
TEST(KeyboardJourney, ABackupIntoAFolderThatTakesNoFileSaysWhyAndWhere)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    // Root writes into any folder whatever its rights; /sys takes no new file from anyone.
    std::filesystem::path closed = "/sys";
    if (geteuid() != 0) {
        closed = home.home / "closed";
        std::filesystem::create_directories(closed);
        std::filesystem::permissions(closed, std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    }
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    program.Click("actionBackup");
    WaitForKeyboardIn(program, "dataArchiveDialog", "backup");
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Return));
    EXPECT_TRUE(program.WaitUntil("fileNameEdit", [](const QJsonObject& state) {
        return state["visible"].toBool() && state["focused"].toBool();
    })) << "the file dialog did not open with the keyboard in its name box";
    ASSERT_TRUE(TypeOnDisplay((closed / "backup.tgz").string()));
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Return));
    QJsonObject box;
    EXPECT_TRUE(program.WaitUntil("messageBox", [&box](const QJsonObject& state) {
        box = state;
        return state["visible"].toBool() && state["active"].toBool();
    })) << "no box with the keyboard";
    EXPECT_EQ(box["text"].toString().toStdString(), "Error creating the archive.");
    const std::string where = "Cannot create the archive in the folder \"" + closed.string() + "\": ";
    const std::string said = box["content"].toString().toStdString();
    EXPECT_TRUE(said == where + std::strerror(EACCES) || said == where + std::strerror(EROFS))
        << said;
    program.CheckWindow("messageBox", "backup-refused.png");
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Return));
    WaitForKeyboardIn(program, "dataArchiveDialog", "backup");
    EXPECT_FALSE(std::filesystem::exists(closed / "backup.tgz"));
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Escape));
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// The Subscribers page's field list, all with the keys: Alt+Y to the name, a field typed and
// added with Enter, Tab past Add to the list and Space to choose its field, and Alt+T to delete it.
// The caption above the name once took Alt+T too, and then neither it nor Delete answered the key.
TEST(KeyboardJourney, AltTDeletesTheChosenSubscriberField)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Readers", [&] {
        ShowTab(program, "listPropertySheet/pages", "Subscribers");
        program.Click("listPropertySheet/manageSubscriberFields");
        program.WaitForWidget("memberFieldsDialog/name");
        ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::Y));
        WaitForKeyboardIn(program, "memberFieldsDialog", "name");
        ASSERT_TRUE(TypeOnDisplay("Town"));
        ASSERT_TRUE(PressOnDisplay(DisplayKey::Return));
        ASSERT_TRUE(program.WaitUntil("memberFieldsDialog/fields", [](const QJsonObject& list) {
            return list["rows"].toInt() == 1;
        })) << "the field was not added";
        for (int press = 0; press < 2; ++press) // past Add
            ASSERT_TRUE(PressOnDisplay(DisplayKey::Tab));
        WaitForKeyboardIn(program, "memberFieldsDialog", "fields");
        ASSERT_TRUE(PressOnDisplay(DisplayKey::Space));
        ASSERT_TRUE(program.WaitUntil("memberFieldsDialog/delete", [](const QJsonObject& button) {
            return button["enabled"].toBool();
        })) << "Space chose no field";
        ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::T));
        program.WaitForWidget("Yes");
        program.Click("Yes");
        EXPECT_TRUE(program.WaitUntil("memberFieldsDialog/fields", [](const QJsonObject& list) {
            return list["rows"].toInt() == 0;
        })) << "the field was not deleted";
        program.Click("memberFieldsDialog/close");
    });
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// Closes the window the way it asks: Escape, and Yes to the question whether to close.
void CloseAskingWindow(RunningProgram& program)
{
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Escape));
    program.WaitForWidget("Yes");
    program.Click("Yes");
}

// Cancels each window named, innermost first.
void Cancel(RunningProgram& program, const QStringList& windows)
{
    for (const QString& window : windows) {
        program.WaitForWidget(window + "/cancel");
        program.Click(window + "/cancel");
    }
}

// An Alt letter that no caption or button of the window takes, pressed in a box or a drop-down
// list that an Alt jump has just chosen whole, also where the button of that letter is disabled:
// Tab after it shows the keys were taken, and the box still holds what it held.
TEST(KeyboardJourney, AnAltLetterThatNoControlTakesChangesNoField)
{
    const auto openServer = [](RunningProgram& program) {
        program.Click("actionOptions");
        program.WaitForWidget("optionsSheet/mailSettingsPage/outgoingAccounts");
        program.Click("optionsSheet/mailSettingsPage/outgoingAccounts");
        program.WaitForWidget("mailSettings/pages");
        StartOutgoingServerInMailSettings(program);
    };
    const auto closeServer = [](RunningProgram& program) {
        Cancel(program, {"outgoingAccountDialog", "mailSettings", "optionsSheet"});
    };
    struct Case {
        const char* where;
        std::function<void(RunningProgram&)> open;
        const char* window;
        const char* field;
        const char* text; // given the field before the jump; null keeps what it holds
        DisplayKey jump; // the caption's Alt letter, which chooses the field whole
        DisplayKey stray;
        std::function<void(RunningProgram&)> close;
    };
    const Case cases[] = {
        {"the message editor's Subject",
         [](RunningProgram& program) {
             program.Click("actionCompose");
             program.WaitForWidget("messageEditorWindow/subject");
         },
         "messageEditorWindow", "subject", "Quick brown fox 123", DisplayKey::S, DisplayKey::A,
         CloseAskingWindow},
        {"the check period of Options",
         [](RunningProgram& program) {
             program.Click("actionOptions");
             program.WaitForWidget("optionsSheet/mailSettingsPage/period");
         },
         "optionsSheet", "period", "12", DisplayKey::E, DisplayKey::H,
         [](RunningProgram& program) { Cancel(program, {"optionsSheet"}); }},
        // Test Server Settings takes Alt+T, but not while the server name is empty.
        {"an empty server name", openServer, "outgoingAccountDialog", "hostName", "",
         DisplayKey::S, DisplayKey::T, closeServer},
        // A drop-down list chose the first entry of the letter: Gmail.
        {"the delivery method", openServer, "outgoingAccountDialog", "deliveryMethod", nullptr,
         DisplayKey::M, DisplayKey::G, closeServer},
    };
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Readers"); // a message is written to a list
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_NO_FATAL_FAILURE(c.open(program));
        const QString window = c.window;
        const QString field = window + "/" + c.field;
        if (c.text)
            Type(program, field, c.text);
        ASSERT_TRUE(program.WaitUntil(window, [](const QJsonObject& state) {
            return state["active"].toBool();
        })) << "the window never got the keyboard";
        ASSERT_TRUE(PressWithAltOnDisplay(c.jump));
        WaitForKeyboardIn(program, window, c.field);
        const QString held = TextOf(program, field);
        ASSERT_TRUE(PressWithAltOnDisplay(c.stray));
        ASSERT_TRUE(PressOnDisplay(DisplayKey::Tab));
        EXPECT_TRUE(program.WaitUntil(window, [&c](const QJsonObject& state) {
            return state["focusWidget"].toString() != c.field;
        })) << "Tab never came";
        EXPECT_EQ(TextOf(program, field).toStdString(), held.toStdString());
        ASSERT_NO_FATAL_FAILURE(c.close(program));
        ASSERT_TRUE(WaitForMainWindowAlone(program));
    }
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// The message editor's HTML body, reached with Tab from the Subject and typed into as a person
// does, with an Alt letter between two words; read back in plain text.
TEST(KeyboardJourney, AnAltLetterIsNotTypedIntoTheHtmlBody)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Readers");
    program.Click("actionCompose");
    program.WaitForWidget("messageEditorWindow/subject");
    Type(program, "messageEditorWindow/ID_FORMAT", "HTML");
    program.WaitForWidget("messageEditorWindow/htmlEditor");
    ASSERT_TRUE(program.WaitUntil("messageEditorWindow", [](const QJsonObject& state) {
        return state["active"].toBool();
    })) << "the editor never got the keyboard";
    ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::S));
    WaitForKeyboardIn(program, "messageEditorWindow", "subject");
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Tab));
    ASSERT_TRUE(program.WaitUntil("messageEditorWindow/htmlEditor", [](const QJsonObject& state) {
        return state["focused"].toBool();
    })) << "Tab did not reach the body";
    ASSERT_TRUE(TypeOnDisplay("Roses"));
    ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::A));
    ASSERT_TRUE(TypeOnDisplay(" are out"));
    // Escape after the keys: its question shows once they were all taken. No keeps the message.
    ASSERT_TRUE(PressOnDisplay(DisplayKey::Escape));
    program.WaitForWidget("No");
    program.Click("No");
    Type(program, "messageEditorWindow/ID_FORMAT", "Plain Text");
    QString body;
    EXPECT_TRUE(program.WaitUntil("messageEditorWindow/textEditor", [&](const QJsonObject& state) {
        program.Request({{"op", "click"}, {"target", "Yes"}});
        body = state["text"].toString().trimmed();
        return state["visible"].toBool() && body.endsWith("out");
    })) << "the body reads \"" << body.toStdString() << "\"";
    EXPECT_EQ(body.toStdString(), "Roses are out");
    CloseAskingWindow(program);
    EXPECT_TRUE(WaitForMainWindowAlone(program));
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// Two subscribers, the first chosen with the mouse: an Alt letter that no button of the page
// takes once jumped the choice to the subscriber of that letter, and Alt+T then deleted that one.
TEST(KeyboardJourney, AStrayAltLetterLeavesTheChosenSubscriberToAltT)
{
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Readers", [&] {
        ShowTab(program, "listPropertySheet/pages", "Subscribers");
        int count = 0;
        for (const char* address : {"ann@example.org", "bob@example.org"}) {
            program.WaitForWidget("subscribersPage/add");
            program.Click("subscribersPage/add");
            program.WaitForWidget("editMemberDialog/email");
            Type(program, "editMemberDialog/email", address);
            program.Click("editMemberDialog/ok");
            ASSERT_TRUE(program.WaitUntil("subscribersPage/subscriberCount",
                                          [&count](const QJsonObject& shown) {
                                              return shown["text"].toString() ==
                                                     QString::number(count + 1);
                                          }))
                << address << " was not added";
            ++count;
        }
        ClickItem(program, "subscribersPage/subscribers", "ann@example.org");
        WaitForKeyboardIn(program, "listPropertySheet", "subscribers");
        ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::B));
        ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::T)); // one subscriber goes without a question
        ASSERT_TRUE(program.WaitUntil("subscribersPage/subscriberCount", [](const QJsonObject& shown) {
            return shown["text"].toString() == "1";
        })) << "no subscriber was deleted";
        EXPECT_EQ(FirstColumn(program, "subscribersPage/subscribers"),
                  QStringList{"bob@example.org"});
    });
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// Add on the list's Follow-Up Messages page, a name and an interval, and the message editor
// opened with the keyboard.
void StartFollowUp(RunningProgram& program, const QString& name)
{
    program.WaitForWidget("listPropertySheet/followUpsPage/add");
    program.Click("listPropertySheet/followUpsPage/add");
    program.WaitForWidget("followUpDialog/name");
    Type(program, "followUpDialog/name", name);
    Type(program, "followUpDialog/interval", "1");
    program.Click("followUpDialog/message");
    program.WaitForWidget("editMessageDialog/from");
    ASSERT_TRUE(program.WaitUntil("editMessageDialog", [](const QJsonObject& state) {
        return state["active"].toBool();
    })) << "the editor never got the keyboard";
}

// The second follow-up's From typed through the keys while the list offers the address saved
// with the first, and saved with Save & Close while the list shows: OK takes the follow-up, and
// its message opens again with that From.
TEST(KeyboardJourney, AFromTypedWhileItsListShowsIsSavedWithTheFollowUp)
{
    const QString from = "Weekly Letters <letters@example.test>";
    WindowManager windowManager;
    Home home;
    home.MarkSetUp();
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Readers", [&] {
        ShowTab(program, "listPropertySheet/pages", "Follow-Up Messages");
        for (const char* name : {"Welcome", "Second"}) {
            ASSERT_NO_FATAL_FAILURE(StartFollowUp(program, name));
            Type(program, "editMessageDialog/subject", name);
            if (QString(name) == "Welcome") {
                Type(program, "editMessageDialog/from", from);
            } else {
                ASSERT_TRUE(PressWithAltOnDisplay(DisplayKey::F));
                WaitForKeyboardIn(program, "editMessageDialog", "from");
                ASSERT_TRUE(TypeOnDisplay(from.toStdString()));
                ASSERT_TRUE(program.WaitUntil("editMessageDialog/from",
                                              [&from](const QJsonObject& box) {
                                                  return box["text"].toString() == from;
                                              }))
                    << "the keys never came";
                program.WaitForWidget("addressSuggestions"); // the list shows the address
            }
            program.Click("editMessageDialog/ID_COMMIT");
            program.WaitForWidget("followUpDialog/ok");
            program.Click("followUpDialog/ok");
            ASSERT_TRUE(program.WaitUntil("listPropertySheet/followUpsPage/followUps",
                                          [name](const QJsonObject& grid) {
                                              const QJsonArray rows = grid["cells"].toArray();
                                              return !rows.isEmpty() &&
                                                     rows.last().toArray().first() == name;
                                          }))
                << name << ": OK did not take the follow-up";
        }
        ClickItem(program, "listPropertySheet/followUpsPage/followUps", "Second");
        program.Click("listPropertySheet/followUpsPage/edit");
        program.WaitForWidget("followUpDialog/message");
        program.Click("followUpDialog/message");
        program.WaitForWidget("editMessageDialog/from");
        EXPECT_EQ(TextOf(program, "editMessageDialog/from").toStdString(), from.toStdString());
        program.Click("editMessageDialog/ID_COMMIT");
        Cancel(program, {"followUpDialog"});
    });
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

// The keys of a person who jumps from a follow-up's From to another field while the From's list
// offers an earlier address, and types on at once, faster than the program answers the jump: the
// letters land in the field the keyboard went to and From keeps what was typed. Save & Close,
// clicked as a person clicks, saves what the boxes show: the message opens again with them.
TEST(KeyboardJourney, LettersTypedAtOnceAfterLeavingFromGoWhereTheKeyboardWent)
{
    struct Case {
        const char* how;
        const char* reached;
        const char* typed;
        std::function<bool(RunningProgram&, std::string_view)> jumpAndType;
    };
    const Case cases[] = {
        {"Alt+S", "subject", "Spring news",
         [](RunningProgram&, std::string_view typed) {
             return PressWithAltOnDisplay(DisplayKey::S, typed);
         }},
        // To and its button take no keys in a follow-up: Tab goes on to Reply-To.
        {"Tab", "replyTo", "desk@example.test",
         [](RunningProgram&, std::string_view typed) {
             return PressOnDisplay(DisplayKey::Tab, typed);
         }},
        {"a click", "cc", "club@example.test",
         [](RunningProgram& program, std::string_view typed) {
             return ClickInto(program, "editMessageDialog/cc", typed);
         }},
    };
    const QString from = "garden@example.test";
    WindowManager windowManager;
    Home home;
    home.MarkSetUp("Garden News <garden@example.test>");
    RunningProgram program(home);
    ASSERT_NO_FATAL_FAILURE(WaitForMainWindow(program));
    MakeMailingList(program, "Readers", [&] {
        ShowTab(program, "listPropertySheet/pages", "Follow-Up Messages");
        ASSERT_NO_FATAL_FAILURE(StartFollowUp(program, "Welcome"));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.how);
            const QString reached = QString("editMessageDialog/") + c.reached;
            ASSERT_TRUE(ClickInto(program, "editMessageDialog/from"));
            WaitForKeyboardIn(program, "editMessageDialog", "from");
            ASSERT_TRUE(PressWithControlOnDisplay(DisplayKey::A)); // over what the case before left
            ASSERT_TRUE(TypeOnDisplay(from.toStdString()));
            program.WaitForWidget("addressSuggestions"); // the list offers the earlier address
            ASSERT_TRUE(c.jumpAndType(program, c.typed));
            EXPECT_TRUE(program.WaitUntil(reached, [&c](const QJsonObject& box) {
                return box["text"].toString() == c.typed;
            })) << c.reached << " reads \"" << TextOf(program, reached).toStdString() << "\"";
            EXPECT_EQ(TextOf(program, "editMessageDialog/from"), from);
        }
        ASSERT_TRUE(ClickInto(program, "editMessageDialog/IDR_MESSAGE_EDITOR_MAIN/Save & Close"));
        // The follow-up's OK shows all along; it takes a person's click once the editor closed.
        ASSERT_TRUE(program.WaitUntil("followUpDialog", [](const QJsonObject& dialog) {
            return dialog["active"].toBool();
        })) << "Save & Close did not close the editor";
        program.Click("followUpDialog/ok");
        ASSERT_TRUE(program.WaitUntil("listPropertySheet/followUpsPage/followUps",
                                      [](const QJsonObject& grid) {
                                          return grid["rows"].toInt() == 1;
                                      }))
            << "OK did not take the follow-up";
        ClickItem(program, "listPropertySheet/followUpsPage/followUps", "Welcome");
        program.Click("listPropertySheet/followUpsPage/edit");
        program.WaitForWidget("followUpDialog/message");
        program.Click("followUpDialog/message");
        program.WaitForWidget("editMessageDialog/from");
        EXPECT_EQ(TextOf(program, "editMessageDialog/from"), from);
        for (const Case& c : cases)
            EXPECT_EQ(TextOf(program, QString("editMessageDialog/") + c.reached), c.typed)
                << c.reached;
        program.Click("editMessageDialog/ID_COMMIT");
        Cancel(program, {"followUpDialog"});
    });
    program.ExitThroughMenu();
    EXPECT_EQ(program.WaitForExit(), 0);
}

} // namespace
} // namespace journeys
