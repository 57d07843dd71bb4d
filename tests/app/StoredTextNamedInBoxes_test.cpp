// A direction character in a text the program keeps shows by name in every box that holds that
// text, so that an override never turns the box's text around: a paste that carries one shows it
// named and one Ctrl+Z takes the paste back; OK stores the characters themselves, and the box
// opened again shows them named.
#include "PersonControls.h"
#include "ProgramStores.h"
#include "RoundTrip.h"

#include "deliverydaemon/Composer.h"
#include "messageeditor/MessageOptionsDialog.h"
#include "mime/Message.h"
#include "utility/text/MarkStandIns.h"

#include "../controls/QtTestApplication.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using roundtrip::StoredValues;

// A box that shows a kept text: its window, the way down to it, the controls set first, the
// button pressed after the paste (an entry box's Add), and how to read what was stored.
struct KeptTextBox {
    const char* name;
    std::string window;
    std::vector<std::string> way;
    std::vector<std::pair<std::string, QString>> first;
    std::string control;
    // Empty for a box whose text is stored by OK alone. When set, the test also skips reopening
    // the dialog.
    std::string press;
    // Picks this box's text out of a full reading of the stores, taken after OK.
    std::function<std::string(const StoredValues&)> stored;
};

// The place is captured by value because the returned function outlives the argument. A place that
// is not stored makes at() throw, which fails the test instead of comparing an empty text.
std::function<std::string(const StoredValues&)> At(const std::string& place)
{
    return [place](const StoredValues& values) { return values.at(place); };
}

// A header of the list message kept in `place`, as the message editor reads it back.
std::function<std::string(const StoredValues&)>
MessageHeader(const std::string& place, std::string (CMimeMessageComposer::*read)() const)
{
    // The stored value is a whole message, so it is parsed and the header read through the given
    // getter; the comparison is with the header's text, not with the raw message.
    // MessageHeader(confirmation, &CMimeMessageComposer::GetSubject), for example, yields just the
    // subject.
    return [place, read](const StoredValues& values) {
        CMessage message;
        message.Parse(values.at(place));
        return (CMimeMessageComposer(message).*read)();
    };
}

// Parses the stored message as MessageHeader does, but takes the value from the message options
// instead of a composer getter.
std::function<std::string(const StoredValues&)> ReturnPath(const std::string& place)
{
    return [place](const StoredValues& values) {
        CMessage message;
        message.Parse(values.at(place));
        return ReadMessageOptions(CMimeMessageComposer(message)).returnPath;
    };
}

// Pastes with key presses, so the text goes through the box's own paste handling, which a direct
// call to set the text could bypass. The application's clipboard is overwritten.
void Paste(QWidget& box, const QString& text)
{
    QApplication::clipboard()->setText(text);
    box.setFocus();
    // Selecting everything first makes the paste replace the old text. Without it the box would
    // show old and new text together, and the comparison with the pasted text alone would fail.
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    // Lets work the paste has queued in the event loop run before the caller reads the box.
    QCoreApplication::processEvents();
}

// One entry for each box under test. Several entries share a way or a stored place, so the common
// parts are built once and extended for the dialogs that lie deeper.
std::vector<KeptTextBox> Boxes()
{
    const std::string confirmation = "messages.db3 templates#1 mime";
    const std::vector<std::string> message = {"pages/subscribePage/confirmationMessage"};
    const std::vector<std::string> inbox = {"incomingPage/accounts=Lists", "incomingPage/edit"};
    const std::vector<std::string> server = {
        "pages=Outgoing Mail", "outgoingPage/servers=smtp.example.com", "outgoingPage/edit"};
    // Takes the way by value and returns the longer copy, so `message` and `server` stay usable
    // for other entries: then(server, "popAccount") has four steps while `server` keeps its three.
    const auto then = [](std::vector<std::string> way, const std::string& step) {
        way.push_back(step);
        return way;
    };
    // Ends with a space so that a key can be appended directly, giving "smtp/account.cfg
    // [Configuration] PopLogin".
    const std::string serverFile = "smtp/account.cfg [Configuration] ";
    return {
        {"message subject",
         "Newsletter",
         message,
         {},
         "subject",
         "",
         MessageHeader(confirmation, &CMimeMessageComposer::GetSubject)},
        {"message From",
         "Newsletter",
         message,
         {},
         "from",
         "",
         MessageHeader(confirmation, &CMimeMessageComposer::GetFrom)},
        {"message Reply-To",
         "Newsletter",
         message,
         {},
         "replyTo",
         "",
         MessageHeader(confirmation, &CMimeMessageComposer::GetReplyTo)},
        {"message Return-Path",
         "Newsletter",
         then(message, "ID_ADVANCED"),
         {},
         "returnPath",
         "",
         ReturnPath(confirmation)},
        {"forwarded addresses' entry",
         "Newsletter",
         {"pages/subscribePage/forwardAddresses"},
         {},
         "entry",
         "add",
         At("1.RUL.9.foa #0 column 1")},
        {"incoming address",
         "Mail Settings",
         inbox,
         {},
         "emailAddress",
         "",
         At("incoming.db3 accounts#1 email_address")},
        {"incoming host",
         "Mail Settings",
         inbox,
         {},
         "hostName",
         "",
         At("incoming.db3 accounts#1 host_name")},
        {"outgoing domain filter",
         "Mail Settings",
         then(server, "moreSettings"),
         {{"pages/limitsPage/useDomainFilter", "on"}},
         "pages/limitsPage/domainFilter",
         "",
         At(serverFile + "DomainFilter")},
        {"POP3 login before sending",
         "Mail Settings",
         then(server, "popAccount"),
         {{"popHostName", "pop.example.com"}},
         "popLogin",
         "",
         At(serverFile + "PopLogin")},
        {"substitute name",
         "Options",
         {"pages=Mail Settings"},
         {},
         "pages/mailSettingsPage/substituteName",
         "",
         At("Zoba.cfg [Service] SubstituteName")},
    };
}

// For each box: paste, undo, paste again and press OK, then compare the stored text; boxes without
// a button to press are also opened again and cancelled. The text is expected in two forms,
// `named` on the screen and `marked` in the stores.
TEST(StoredTextNamedInBoxes, EveryBoxShowsDirectionCharactersByNameAndKeepsThem)
{
    Program();
    // Subscription by mail switched on: its messages' links take clicks.
    roundtrip::WithDialog(
        SettingsWindows().at("Newsletter"), {"pages/subscribePage/byEmail=on"}, [](QWidget&) {},
        true);
    // U+202E is the right-to-left override, so `marked` is five characters long: the override and
    // "evil".
    const QString marked = QString::fromUtf8("\u202E") + "evil";
    const QString named = QString::fromStdString(WithMarkStandIns(marked.toStdString()));
    // If both forms were equal, the checks below could not tell a box that names the character
    // from one that shows it raw.
    ASSERT_NE(named, marked);
    for (const KeptTextBox& box : Boxes()) {
        SCOPED_TRACE(box.name);
        const roundtrip::Opener& open = SettingsWindows().at(box.window);
        // A dialog that does not close with OK ends the whole test here, whereas a failed ASSERT
        // inside the lambda leaves only the lambda.
        ASSERT_TRUE(roundtrip::WithDialog(
            open, box.way,
            [&](QWidget& dialog) {
                // These come before the box is looked up and read, so `before` already includes
                // any effect they have on it.
                for (const auto& [name, value] : box.first)
                    roundtrip::Change(*roundtrip::FindControl(dialog, QString::fromStdString(name)),
                                      value);
                QWidget* control =
                    roundtrip::FindControl(dialog, QString::fromStdString(box.control));
                ASSERT_NE(control, nullptr);
                // Kept for the undo check: the paste replaces the whole text, so a single Ctrl+Z
                // has to bring back exactly this.
                const QString before = roundtrip::Shown(*control);
                Paste(*control, marked);
                EXPECT_EQ(roundtrip::Shown(*control).toStdString(), named.toStdString())
                    << "a pasted override shows by name";
                // Pressed only once, so a box that records the paste and the naming of the
                // character as two undo steps fails the next check.
                QTest::keyClick(control, Qt::Key_Z, Qt::ControlModifier);
                EXPECT_EQ(roundtrip::Shown(*control).toStdString(), before.toStdString())
                    << "one Ctrl+Z takes the paste back";
                // The undo removed the text, so it is pasted again for OK to store.
                Paste(*control, marked);
                if (!box.press.empty())
                    roundtrip::Press(dialog, box.press);
            },
            true));
        // The stores are read only after the dialogs have closed with OK. The text must hold the
        // override itself; finding the named form here would mean that the display text had leaked
        // into the stored data.
        EXPECT_EQ(box.stored(Program().Read()), marked.toStdString()) << "stored as characters";
        if (!box.press.empty())
            continue; // the entry box is empty again; the list shows the entry
        // Opens the box afresh, so the text now comes from what was stored and not from a paste;
        // it must be named on this path too. Closing with false cancels, leaving the stores as
        // they are for the next entry.
        roundtrip::WithDialog(
            open, box.way,
            [&](QWidget& dialog) {
                QWidget* control =
                    roundtrip::FindControl(dialog, QString::fromStdString(box.control));
                ASSERT_NE(control, nullptr);
                EXPECT_EQ(roundtrip::Shown(*control).toStdString(), named.toStdString())
                    << "shown again by name";
            },
            false);
    }
}

} // namespace
