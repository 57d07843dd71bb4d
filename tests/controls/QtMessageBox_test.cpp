/*
 * Opens real boxes through RunQtMessageBox and checks both what they display and the answer that
 * comes back. Each test first gives WhenBoxShows a callback and then makes the call, which blocks
 * while the box is open. The callback inspects the box and ends it with a click, a key or close(),
 * and that lets the call return. The request carries the texts and flags in, and the state of the
 * check box in both directions.
 */
#include "controls/QtMessageBox.h"

#include "HostileTexts.h"
#include "MessageBoxDriver.h"
#include "QtTestApplication.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QTextEdit>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

QStringList Texts(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (QAbstractButton* button : buttons)
        texts << button->text();
    return texts;
}

// Sets just the main instruction and the flags; a test adds the other fields it is about, and the
// rest keep their defaults.
MessageBoxRequest Request(unsigned flags)
{
    MessageBoxRequest request;
    request.mainInstruction = "Main instruction";
    request.flags = flags;
    return request;
}

// Sent directly to the box and handled before the call returns, so the result does not depend on
// which window has the focus.
void PressEscape(QMessageBox& box)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&box, &press);
}

TEST(QtMessageBox, PlainBoxHasOneOkButtonAndNoIcon)
{
    WhenBoxShows([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), "Pursuivo");
        EXPECT_EQ(box.text(), "Main instruction");
        EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
        EXPECT_EQ(Texts(OwnButtons(box)), QStringList{"OK"});
        // Without a check box text in the request there is no check box at all, not a hidden one,
        // so this pointer can be null.
        EXPECT_EQ(box.checkBox(), nullptr);
        OwnButtons(box).front()->click();
    });
    auto request = Request(MB_OK);
    EXPECT_EQ(RunQtMessageBox(request), IDOK);
}

// A question that deletes asks for No as its default: Enter then keeps the data.
TEST(QtMessageBox, EnterPressesTheDefaultButtonTheFlagsAskFor)
{
    // The last case asks for a second button that an MB_OK box does not have; its single button is
    // then the default.
    const struct {
        unsigned flags;
        const char* defaultButton;
        int answer;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, "&Yes", IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, "&No", IDNO},
        {MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, "&Cancel", IDCANCEL},
        {MB_OK | MB_DEFBUTTON2, "OK", IDOK},
    };
    for (const auto& c : cases) {
        WhenBoxShows([&c](QMessageBox& box) {
            EXPECT_EQ(box.defaultButton()->text(), c.defaultButton);
            // Three of the cases set MB_ICONQUESTION, and the box still shows no icon for it.
            EXPECT_EQ(box.icon(), QMessageBox::NoIcon);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&box, &enter);
        });
        auto request = Request(c.flags);
        EXPECT_EQ(RunQtMessageBox(request), c.answer) << std::hex << c.flags;
    }
}

TEST(QtMessageBox, EscapeCancelsEvenWithoutACancelButton)
{
    WhenBoxShows([](QMessageBox& box) {
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        EXPECT_EQ(Texts(OwnButtons(box)), (QStringList{"&Ignore", "&Cancel"}));
        PressEscape(box);
    });
    auto request = Request(0x1000030);
    EXPECT_EQ(RunQtMessageBox(request), IDCANCEL);

    WhenBoxShows([](QMessageBox& box) { PressEscape(box); });
    // MB_OK is zero, so an icon flag alone means a box with just an OK button. Escape still has to
    // answer IDCANCEL there, not IDOK.
    request = Request(MB_ICONERROR);
    EXPECT_EQ(RunQtMessageBox(request), IDCANCEL);

    // Closing the window without pressing a button counts as Escape does.
    WhenBoxShows([](QMessageBox& box) { box.close(); });
    request = Request(MB_OK);
    EXPECT_EQ(RunQtMessageBox(request), IDCANCEL);
}

TEST(QtMessageBox, DetailsOpenAndCloseWithTheProgramsWords)
{
    WhenBoxShows([](QMessageBox& box) {
        EXPECT_EQ(box.informativeText(), "Content text");
        EXPECT_EQ(box.detailedText(), "Details text");
        QAbstractButton* expander = nullptr;
        // The expander is looked up by its role because its caption changes with each click.
        for (QAbstractButton* button : box.buttons())
            if (box.buttonRole(button) == QMessageBox::ActionRole)
                expander = button;
        ASSERT_NE(expander, nullptr);
        auto* details = box.findChild<QTextEdit*>();
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(expander->text(), "More Information");
        EXPECT_FALSE(details->isVisible());
        // A click here toggles the details and the caption but leaves the box open, so the
        // callback still needs Retry to end it.
        expander->click();
        EXPECT_EQ(expander->text(), "Less Information");
        EXPECT_TRUE(details->isVisible());
        expander->click();
        EXPECT_EQ(expander->text(), "More Information");
        ButtonWithText(box, "&Retry")->click();
    });
    auto request = Request(MB_RETRYCANCEL);
    request.content = "Content text";
    request.details = "Details text";
    EXPECT_EQ(RunQtMessageBox(request), IDRETRY);
}

// Whatever a text of the box holds, it shows as it reads, loads nothing and the box answers.
TEST(QtMessageBox, OutsideTextShowsAsItReadsAndLoadsNothing)
{
    FifoWatch picture;
    for (const HostileText& hostile : HostileTexts(picture.Path())) {
        SCOPED_TRACE(hostile.name);
        WhenBoxShows([&](QMessageBox& box) {
            // These are the object names QMessageBox gives its own labels for the main and the
            // informative text.
            for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
                auto* label = box.findChild<QLabel*>(name);
                ASSERT_NE(label, nullptr) << name;
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
                EXPECT_EQ(label->text().toStdString(), hostile.shown) << name;
            }
            // Where the shown form differs from the text passed in, the details are not compared;
            // the two labels are checked for every text.
            if (hostile.text == hostile.shown)
                EXPECT_EQ(box.detailedText().toStdString(), hostile.shown);
            box.grab(); // laid out and painted as on the screen
            OwnButtons(box).front()->click();
        });
        auto request = Request(MB_OK);
        request.mainInstruction = request.content = request.details = hostile.text;
        EXPECT_EQ(RunQtMessageBox(request), IDOK);
    }
    EXPECT_EQ(picture.Readers(), 0);
}

// The program's own markup (the update notice's link) shows its links, which the box opens itself.
TEST(QtMessageBox, OnlyContentTheCallerMarkedAsMarkupShowsLinks)
{
    // The same content is sent with and without MB_CONTENTMARKUP, so the flag alone decides
    // between rich and plain text.
    for (const bool markup : {true, false}) {
        WhenBoxShows([markup](QMessageBox& box) {
            auto* content = box.findChild<QLabel*>("qt_msgbox_informativelabel");
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(content->textFormat(), markup ? Qt::RichText : Qt::PlainText);
            EXPECT_FALSE(content->openExternalLinks());
            OwnButtons(box).front()->click();
        });
        auto request = Request(markup ? MB_OK | MB_CONTENTMARKUP : MB_OK);
        request.content = "See <a href=\"https://example.org/help\">the help</a>.";
        EXPECT_EQ(RunQtMessageBox(request), IDOK);
    }
}

TEST(QtMessageBox, TheCheckBoxStateComesBack)
{
    WhenBoxShows([](QMessageBox& box) {
        ASSERT_NE(box.checkBox(), nullptr);
        EXPECT_EQ(box.checkBox()->text(), "Don't ask again");
        EXPECT_TRUE(box.checkBox()->isChecked());
        box.checkBox()->setChecked(false);
        ButtonWithText(box, "&Cancel")->click();
    });
    auto request = Request(MB_OKCANCEL);
    request.checkBoxText = "Don't ask again";
    // Starts ticked and is unticked in the box, so the false read at the end cannot be the initial
    // value. The state comes back even though Cancel closed the box.
    request.checked = true;
    EXPECT_EQ(RunQtMessageBox(request), IDCANCEL);
    EXPECT_FALSE(request.checked);
}

TEST(QtMessageBox, AWorkersBoxIsShownOnTheGuiThread)
{
    std::atomic<bool> shownOnGuiThread{false};
    WhenBoxShows([&](QMessageBox& box) {
        shownOnGuiThread = box.thread() == QApplication::instance()->thread() &&
                           QThread::currentThread() == QApplication::instance()->thread();
        OwnButtons(box).front()->click();
    });
    // Atomic because the worker writes these while the GUI thread is running; done is set after
    // answer, so the answer is final once the loop below ends.
    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        auto request = Request(MB_OKCANCEL);
        answer = RunQtMessageBox(request);
        done = true;
    });
    // The box runs on this thread while the worker waits for its answer, so events must be
    // processed here before the join. Joining first would leave each thread waiting for the other.
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(answer, IDOK);
    EXPECT_TRUE(shownOnGuiThread);
}

TEST(QtMessageBox, InstalledItServesEveryCaller)
{
    InstallQtMessageBox();
    WhenBoxShows([](QMessageBox& box) {
        EXPECT_EQ(box.text(), "Saved.");
        OwnButtons(box).front()->click();
    });
    EXPECT_EQ(ShowMessage(nullptr, "Saved.", MB_ICONINFORMATION), IDOK);
    // The hook outlives the test unless it is taken out, and later callers of ShowMessage would
    // still get the Qt box.
    SetMessageBoxHook(nullptr);
}

} // namespace
