#include "controls/CharacterLimit.h"

#include "EditBoxMoves.h"
#include "QtTestApplication.h"
#include "WidgetTesting.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>

namespace {

const QString emoji = QString::fromUcs4(U"\U0001F600", 1);

// A character outside the Basic Multilingual Plane counts once, as a person counts it.
TEST(CharacterLimit, CountsCharactersNotUtf16Units)
{
    EXPECT_EQ(CharacterCount(""), 0);
    EXPECT_EQ(CharacterCount("ab"), 2);
    EXPECT_EQ(CharacterCount(emoji.repeated(3) + "x"), 4);
    EXPECT_EQ(CharacterCount(QString(emoji.at(0))), 1) << "a lone half is still a character";
}

// A line box takes a key up to its limit and no further; a longer text it was given stays whole,
// and shortening it is taken.
TEST(CharacterLimit, ALineBoxStopsAtItsLimit)
{
    QLineEdit box;
    LimitCharacters(box, 3);
    box.setFocus();
    for (const QString& key : {emoji, emoji, emoji, emoji})
        QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, key, Qt::NoModifier);
    EXPECT_EQ(box.text(), emoji.repeated(3));

    box.setText("abcdef");
    EXPECT_EQ(box.text(), "abcdef");
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), "abcde");
}

// A text box takes of a paste what fits and never half a character; the text shown before the
// limit was set stays whole.
TEST(CharacterLimit, ATextBoxTakesWhatFitsOfAPaste)
{
    QPlainTextEdit box("0123456789");
    LimitCharacters(box, 4);
    EXPECT_EQ(box.toPlainText(), "0123456789");

    box.setPlainText("");
    box.insertPlainText("a" + emoji.repeated(5));
    EXPECT_EQ(box.toPlainText(), "a" + emoji.repeated(3));
    box.moveCursor(QTextCursor::Start);
    box.insertPlainText("zz");
    EXPECT_EQ(box.toPlainText(), "a" + emoji.repeated(3)) << "nothing more goes in";
}

// The text given to the box as a stored text is, with the cursor at its end.
void Give(QLineEdit& box, const QString& text)
{
    box.setText(text);
}
void Give(QPlainTextEdit& box, const QString& text)
{
    box.setPlainText(text);
    box.moveCursor(QTextCursor::End);
}

// A paste past the limit: what fits goes in, and never part of what a person sees as one
// character (a letter and its accents, a joined emoji, a flag, a skin tone); a tip at the box says
// how many characters fit, and one undo takes the paste back whole.
template <typename Box> void CheckPastePastTheLimit()
{
    const QString family = QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const struct {
        const char* name;
        QString before;
        QString pasted;
        QString kept;
    } cases[] = {
        {"letters", "", "abcdefgh", "abcde"},
        {"a letter with its accent", "abcd", QString::fromUcs4(U"e\u0301f"), "abcd"},
        {"a letter with two accents", "abc", QString::fromUcs4(U"d\u0301\u0302e"), "abc"},
        {"two accents that fit", "ab", QString::fromUcs4(U"d\u0301\u0302e"),
         QString::fromUcs4(U"abd\u0301\u0302")},
        {"an accent of the box's last letter", "abcd", QString::fromUcs4(U"\u0301x"),
         QString::fromUcs4(U"abcd\u0301")},
        {"a joined family", "ab", family + "c", "ab"},
        {"a joined family that fits", "", family + "c", family},
        {"a flag", "abcd", QString::fromUcs4(U"\U0001F1E9\U0001F1EA"), "abcd"},
        {"a skin tone", "abcd", QString::fromUcs4(U"\U0001F44D\U0001F3FD"), "abcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Box box;
        LimitCharacters(box, 5);
        Give(box, c.before);
        QApplication::clipboard()->setText(c.pasted);
        QTest::keySequence(&box, QKeySequence::Paste);
        QCoreApplication::processEvents();
        EXPECT_EQ(Text(box).toStdString(), c.kept.toStdString());
        EXPECT_EQ(ShownMessageTip().toStdString(),
                  "Only 5 characters fit in this box; the rest was left out.");
        QTest::keySequence(&box, QKeySequence::Undo);
        EXPECT_EQ(Text(box).toStdString(), c.before.toStdString())
            << "the paste is one step of undo";
    }
}

TEST(CharacterLimit, APasteTooLongTakesWhatFitsOfWholeCharactersAndSaysSo)
{
    CheckPastePastTheLimit<QLineEdit>();
    CheckPastePastTheLimit<QPlainTextEdit>();
}

// Text dropped into a full box, or typed over a selection (as an input method gives a letter and
// its accent at once), goes as a paste does: what fits, the tip, one step of undo. When nothing
// of it fits, the selection stays.
template <typename Box> void CheckOtherArrivalsPastTheLimit()
{
    const auto typeOver = [](int from, const QString& typed) {
        return [from, typed](Box& box) {
            Select(box, from, int(Text(box).size()));
            QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, typed, Qt::NoModifier);
        };
    };
    const struct {
        const char* name;
        QString before;
        std::function<void(Box&)> arrive;
        QString kept;
    } cases[] = {
        {"dropped", "abcd", [](Box& box) { Drop(DropTarget(box), "xyz"); }, "xabcd"},
        {"typed over a selection", "abcd", typeOver(3, QString::fromUcs4(U"e\u0301f")),
         QString::fromUcs4(U"abce\u0301")},
        {"typed over a selection, none of it fitting", "abcde",
         typeOver(4, QString::fromUcs4(U"f\u0301")), "abcde"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Box box;
        LimitCharacters(box, 5);
        Give(box, c.before);
        c.arrive(box);
        QCoreApplication::processEvents();
        EXPECT_EQ(Text(box).toStdString(), c.kept.toStdString());
        EXPECT_EQ(ShownMessageTip().toStdString(),
                  "Only 5 characters fit in this box; the rest was left out.");
        QTest::keySequence(&box, QKeySequence::Undo);
        EXPECT_EQ(Text(box).toStdString(), c.before.toStdString());
    }
}

TEST(CharacterLimit, TextDroppedOrTypedOverASelectionTakesWhatFitsAsAPasteDoes)
{
    CheckOtherArrivalsPastTheLimit<QLineEdit>();
    CheckOtherArrivalsPastTheLimit<QPlainTextEdit>();
}

} // namespace
