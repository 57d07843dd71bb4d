// What the widgets get of an Alt chord once the program's filter is installed: no text to type or
// search with, while AltGr's characters are typed as any other and an open menu still chooses
// its item by the letter.
#include "controls/AltChordKeys.h"

#include "QtTestApplication.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

void Press(QWidget& widget, int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &press);
}

TEST(AltChordKeysTest, AnAltChordIsNeitherTypedNorSearchedAndAltGrTypesItsCharacter)
{
    InstallAltChordFilter();
    const struct {
        Qt::KeyboardModifiers modifiers;
        int key;
        const char* text;
        const char* typed;
        const char* chosen;
    } cases[] = {
        {Qt::AltModifier, Qt::Key_B, "b", "", "ann"},
        {Qt::AltModifier | Qt::ShiftModifier, Qt::Key_B, "B", "", "ann"},
        // X reports AltGr apart from Alt: a German keyboard's AltGr+Q is an at sign.
        {Qt::GroupSwitchModifier, Qt::Key_At, "@", "@", "ann"},
        {Qt::GroupSwitchModifier, Qt::Key_B, "b", "b", "bob"},
        {Qt::NoModifier, Qt::Key_B, "b", "b", "bob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + std::to_string(c.modifiers.toInt()));
        QLineEdit box;
        Press(box, c.key, c.modifiers, c.text);
        EXPECT_EQ(box.text().toStdString(), c.typed);
        QComboBox list;
        list.addItems({"ann", "bob"});
        Press(list, c.key, c.modifiers, c.text);
        EXPECT_EQ(list.currentText().toStdString(), c.chosen);
    }
}

TEST(AltChordKeysTest, AnOpenMenuChoosesItsItemByTheAltLetter)
{
    InstallAltChordFilter();
    QMenu menu;
    bool copied = false;
    QObject::connect(menu.addAction("&Paste"), &QAction::triggered, [] {});
    QObject::connect(menu.addAction("&Copy"), &QAction::triggered, [&copied] { copied = true; });
    menu.popup(QPoint(0, 0));
    Press(menu, Qt::Key_C, Qt::AltModifier, "c");
    EXPECT_TRUE(copied);
}

} // namespace
