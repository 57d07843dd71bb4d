#include "controls/CharacterLimit.h"

#include "QtTestApplication.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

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

} // namespace
