#include "controls/PlainText.h"

#include "EditBoxMoves.h"
#include "HostileTexts.h"
#include "QtTestApplication.h"

#include "controls/MarkNamesFont.h"
#include "utility/text/Utf8.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>

#include <functional>

namespace {

QLabel* ShownToolTip()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* tip = qobject_cast<QLabel*>(window); tip && tip->isVisible() &&
                                                       window->inherits("QTipLabel"))
            return tip;
    return nullptr;
}

// A label and a tooltip show outside text as it reads, and neither loads a picture it names.
TEST(PlainText, LabelsAndTooltipsShowOutsideTextAsItReads)
{
    FifoWatch picture;
    QWidget window;
    window.resize(400, 200);
    auto* label = new QLabel(&window);
    window.show();
    for (const HostileText& hostile : HostileTexts(picture.Path())) {
        SCOPED_TRACE(hostile.name);
        SetPlainText(*label, hostile.text);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text().toStdString(), hostile.shown);
        window.grab();

        QToolTip::showText(window.mapToGlobal(QPoint(10, 10)), PlainToolTip(hostile.text),
                           &window);
        QLabel* tip = ShownToolTip();
        ASSERT_NE(tip, nullptr);
        tip->grab();
        QTextDocument read;
        read.setHtml(tip->text());
        EXPECT_EQ(read.toPlainText().toStdString(), hostile.shown);
        QToolTip::hideText();
    }
    EXPECT_EQ(PlainToolTip(""), QString()); // no tooltip at all
    EXPECT_EQ(picture.Readers(), 0);
}

// An edit box over a stored text holds its direction controls as stand-ins drawn as their names,
// and gives the stored bytes back until the person changes it: a text longer than a line edit
// took, bytes that are not UTF-8 and spaces a text document changes go back as they were.
TEST(PlainText, EditBoxesShowStoredTextNamedAndGiveItBackUnlessEdited)
{
    const std::string reversed = "Invoice \xE2\x80\xAEgpj.exe";
    const std::string stored[] = {reversed, std::string(40000, 'x'), "bad \xFF byte",
                                  "a\u00A0b\nline two"};
    QLineEdit line;
    QPlainTextEdit plain;
    for (const std::string& text : stored) {
        ShowStoredText(line, text);
        ShowStoredText(plain, text);
        EXPECT_EQ(EditedText(line), text);
        EXPECT_EQ(EditedText(plain), text);
    }
    ShowStoredText(line, reversed);
    EXPECT_EQ(line.text().toStdString(), "Invoice \U0010202Egpj.exe");
    EXPECT_GT(line.font().families().size(), 1); // the names' font draws the stand-in
    line.setText(line.text() + "!");
    for (int asked = 0; asked < 2; ++asked)
        EXPECT_EQ(EditedText(line), reversed + "!");
}

const std::string kOverride = "\xE2\x80\xAE";
const std::string kIsolate = "\xE2\x81\xA7";
const std::string kPopIsolate = "\xE2\x81\xA9";

// A person's edits of a box over a text that holds direction controls and a name typed in
// letters beside one, each from the box as shown: what OK stores is exactly what they made,
// however far a control moved, however many places they typed in and however long the text.
template <typename Box> void CheckEdits(const std::string& rest)
{
    SCOPED_TRACE(rest.size());
    const std::string typedName = "<U+202E>";
    const std::string moved = kOverride + "gpj.exe ";
    const std::string head = "Ann ";
    const std::string tail = typedName + kOverride + "Acme " + kIsolate + "x" + kPopIsolate;
    const std::string stored = head + moved + tail + rest;
    // "Dr " typed at the start, then the first control deleted and the deletion undone.
    const auto deletedAndUndone = [](Box& box) {
        Place(box, 0);
        QTest::keyClicks(&box, "Dr ");
        Place(box, Text(box).indexOf("gpj.exe"));
        QTest::keyClick(&box, Qt::Key_Backspace);
        Keys(box, QKeySequence::Undo);
    };
    const struct {
        const char* name;
        std::function<void(Box&)> edit;
        std::string result;
    } edits[] = {
        {"cut and pasted at the end",
         [&](Box& box) {
             Select(box, 4, Text(box).indexOf("gpj.exe ") + 8);
             Keys(box, QKeySequence::Cut);
             QTest::keyClick(&box, Qt::Key_End, EndModifier(box));
             Keys(box, QKeySequence::Paste);
         },
         head + tail + rest + moved},
        {"a typed name deleted beside a control",
         [&](Box& box) {
             Place(box, Text(box).indexOf("gpj.exe ") + 8);
             for (std::size_t letter = 0; letter < typedName.size(); ++letter)
                 QTest::keyClick(&box, Qt::Key_Delete);
         },
         head + moved + kOverride + "Acme " + kIsolate + "x" + kPopIsolate + rest},
        {"a control deleted, and that undone", deletedAndUndone, "Dr " + stored},
        {"undone and done again",
         [&](Box& box) {
             deletedAndUndone(box);
             Keys(box, QKeySequence::Redo);
         },
         "Dr " + head + "gpj.exe " + tail + rest},
        {"dragged in from another box",
         [&](Box& box) {
             Box other;
             ShowStoredText(other, kOverride + "Z");
             Place(box, 0);
             Drop(DropTarget(box), Text(other));
         },
         kOverride + "Z" + stored},
        {"pasted from another program",
         [&](Box& box) {
             QApplication::clipboard()->setText(QString::fromStdString(kIsolate + "Z"));
             Place(box, 0);
             Keys(box, QKeySequence::Paste);
         },
         kIsolate + "Z" + stored},
        {"a name typed",
         [&](Box& box) {
             Place(box, 0);
             QTest::keyClicks(&box, "<U+202C>");
         },
         "<U+202C>" + stored},
    };
    for (const auto& test : edits) {
        SCOPED_TRACE(test.name);
        Box box;
        ShowStoredText(box, stored);
        test.edit(box);
        QCoreApplication::processEvents();
        EXPECT_FALSE(HoldsDirectionCharacters(Text(box).toStdString())) << "one shows as itself";
        const std::string result = EditedText(box);
        EXPECT_EQ(result.size(), test.result.size());
        EXPECT_TRUE(result == test.result) << result.substr(0, 80);
    }

    // A letter typed after every tenth character of the box, controls and typed names among them.
    const auto everyTenth = [](const std::u32string& characters) {
        std::u32string typed;
        for (std::size_t at = 0; at < characters.size(); ++at)
            typed += at % 10 == 9 ? std::u32string{characters[at], U'y'}
                                  : std::u32string{characters[at]};
        return typed;
    };
    Box box;
    ShowStoredText(box, stored);
    Replace(box, QString::fromStdU32String(everyTenth(Text(box).toStdU32String())));
    EXPECT_TRUE(EditedText(box) == Utf32ToUtf8(everyTenth(Utf8ToUtf32(stored))));
}

TEST(PlainText, EditBoxesStoreExactlyWhatThePersonMadeOfThem)
{
    std::string line, lines;
    while (lines.size() < (1 << 20)) {
        line += "filler words of a long field ";
        lines += "filler words of a long note\n";
    }
    for (const std::string& rest : {std::string(" end"), line}) {
        CheckEdits<QLineEdit>(rest);
    }
    for (const std::string& rest : {std::string("\nend"), lines})
        CheckEdits<QPlainTextEdit>(rest);
}

// What is copied or cut from a box reaches another program with the direction characters
// themselves, not the stand-ins the box draws them with; pasted back, they are stand-ins again.
template <typename Box> void CheckTextLeavingTheBox()
{
    const std::string stored = "Ann " + kOverride + "gpj.exe";
    for (const QKeySequence::StandardKey leaving : {QKeySequence::Copy, QKeySequence::Cut}) {
        SCOPED_TRACE(QKeySequence(leaving).toString().toStdString());
        Box box;
        ShowStoredText(box, stored);
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        box.setFocus();
        Keys(box, QKeySequence::SelectAll);
        Keys(box, leaving);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), stored);
        Keys(box, QKeySequence::Paste);
        QCoreApplication::processEvents();
        EXPECT_FALSE(HoldsDirectionCharacters(Text(box).toStdString())) << "one shows as itself";
        EXPECT_EQ(EditedText(box), stored);
    }
}

TEST(PlainText, TextLeavingABoxCarriesItsDirectionCharacters)
{
    CheckTextLeavingTheBox<QLineEdit>();
    CheckTextLeavingTheBox<QPlainTextEdit>();
}

// Undo after a paste that carried direction characters takes back that paste and no more, as
// after any paste: the box took them in as stand-ins within the paste's own step.
template <typename Box> void CheckPasteWithMarksUndone()
{
    const struct {
        const char* name;
        std::function<void(Box&)> before;
        std::vector<std::string> undone; // the box after each undo
    } cases[] = {
        {"after typing",
         [](Box& box) {
             Place(box, 3);
             QTest::keyClicks(&box, "ie");
         },
         {"Annie", "Ann"}},
        {"into the box emptied by a cut",
         [](Box& box) {
             Keys(box, QKeySequence::SelectAll);
             Keys(box, QKeySequence::Cut);
         },
         {"", "Ann"}},
        {"over a selection", [](Box& box) { Select(box, 0, 2); }, {"Ann"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Box box;
        ShowStoredText(box, "Ann");
        c.before(box);
        QApplication::clipboard()->setText(QString::fromStdString(kIsolate + "Z"));
        Keys(box, QKeySequence::Paste);
        QCoreApplication::processEvents();
        EXPECT_FALSE(HoldsDirectionCharacters(Text(box).toStdString())) << "one shows as itself";
        for (const std::string& undone : c.undone) {
            Keys(box, QKeySequence::Undo);
            EXPECT_EQ(EditedText(box), undone);
        }
    }
}

TEST(PlainText, UndoTakesBackAPasteWithDirectionCharactersWhole)
{
    CheckPasteWithMarksUndone<QLineEdit>();
    CheckPasteWithMarksUndone<QPlainTextEdit>();
}

// Where a block of the box's document draws characters in the font of names: start and length.
std::vector<std::pair<int, int>> NamesDrawn(const QTextBlock& block)
{
    const QString names = WithMarkNames(QFont()).families().back();
    std::vector<std::pair<int, int>> drawn;
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (range.format.fontFamilies().toStringList().contains(names))
            drawn.emplace_back(range.start, range.length);
    return drawn;
}

// A text box draws its stand-ins in the font of names and every other character in its own: a
// box whose font lists the names' font lays a long paragraph out many times slower. A stand-in
// that arrives, or moves with the text before it, is drawn so too; a block never shown is left
// without a layout of its own.
TEST(PlainText, ATextBoxDrawsOnlyItsStandInsInTheFontOfNames)
{
    QPlainTextEdit box;
    const QStringList own = box.font().families();
    ShowStoredText(box, "plain " + kOverride + "x\nline two");
    box.grab();
    EXPECT_EQ(box.font().families(), own);
    QTextDocument& document = *box.document();
    using Drawn = std::vector<std::pair<int, int>>;
    EXPECT_EQ(NamesDrawn(document.findBlockByNumber(0)), (Drawn{{6, 2}}));
    EXPECT_EQ(NamesDrawn(document.findBlockByNumber(1)), Drawn{});

    Place(box, 0);
    QTest::keyClicks(&box, "A ");
    QApplication::clipboard()->setText(QString::fromStdString(kIsolate));
    Place(box, int(Text(box).size()));
    Keys(box, QKeySequence::Paste);
    QCoreApplication::processEvents();
    EXPECT_EQ(NamesDrawn(document.findBlockByNumber(0)), (Drawn{{8, 2}}));
    EXPECT_EQ(NamesDrawn(document.findBlockByNumber(1)), (Drawn{{8, 2}}));

    std::string lines;
    for (int line = 0; line < 200; ++line)
        lines += kOverride + "line\n";
    QPlainTextEdit tall;
    tall.resize(300, 100);
    ShowStoredText(tall, lines);
    tall.grab();
    EXPECT_EQ(NamesDrawn(tall.document()->findBlockByNumber(0)), (Drawn{{0, 2}}));
    EXPECT_EQ(NamesDrawn(tall.document()->findBlockByNumber(150)), Drawn{}) << "never shown";
    tall.moveCursor(QTextCursor::End);
    tall.grab();
    EXPECT_EQ(NamesDrawn(tall.document()->findBlockByNumber(199)), (Drawn{{0, 2}}));
}

} // namespace
