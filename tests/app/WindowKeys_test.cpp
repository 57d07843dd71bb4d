// The Alt keys of every window: each letter underlined at one time in a window leads to one
// control. Two controls that share a letter take turns at the focus and neither is pressed, so
// Alt+T would not press "Dele&te" while a caption reads "&Type…". Each page of a sheet is read as
// it shows, with the sheet's own tabs and buttons around it.
#include "controls/PropertySheetExt.h"

#include "../controls/QtTestApplication.h"
#include "ProgramWindows.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>

#include <gtest/gtest.h>

#include <map>

namespace {

// The letter a text underlines: the one after its first single ampersand ("&&" shows one "&").
QChar AltLetter(const QString& text)
{
    for (int index = 0; index + 1 < text.size(); ++index) {
        if (text[index] != '&')
            continue;
        if (text[index + 1] != '&')
            return text[index + 1].toLower();
        ++index;
    }
    return {};
}

using ControlsByLetter = std::map<QChar, QStringList>;

void Add(ControlsByLetter& controls, const QString& text, const QWidget& widget)
{
    if (const QChar letter = AltLetter(text); !letter.isNull())
        controls[letter].append(widget.objectName() + " \"" + text + "\"");
}

// The controls an Alt key leads to among what the window shows now. A caption leads to its buddy;
// one without a buddy takes no key.
ControlsByLetter ShownAltKeys(QWidget& window)
{
    ControlsByLetter controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != &window)
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            Add(controls, button->text(), *widget);
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy())
            Add(controls, label->text(), *widget);
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            Add(controls, box->title(), *widget);
        if (auto* tabs = qobject_cast<QTabBar*>(widget))
            for (int index = 0; index < tabs->count(); ++index)
                Add(controls, tabs->tabText(index), *widget);
        if (auto* menus = qobject_cast<QMenuBar*>(widget))
            for (QAction* menu : menus->actions())
                Add(controls, menu->text(), *widget);
    }
    return controls;
}

void ExpectEachLetterLeadsToOneControl(QWidget& window, const std::string& where)
{
    QApplication::processEvents();
    for (const auto& [letter, controls] : ShownAltKeys(window))
        EXPECT_EQ(controls.size(), 1)
            << where << ": Alt+" << QString(letter).toUpper().toStdString() << " leads to "
            << controls.join(", ").toStdString();
}

TEST(WindowKeys, EachAltLetterOfAWindowLeadsToOneControl)
{
    for (const auto& [topic, build] : programwindows::Builders()) {
        build([&topic](QWidget& window) {
            auto* sheet = dynamic_cast<CPropertySheetExt*>(&window);
            if (!sheet) {
                ExpectEachLetterLeadsToOneControl(window, topic);
                return;
            }
            for (int page = 0; page < sheet->PageCount(); ++page) {
                sheet->SetActivePage(page);
                ExpectEachLetterLeadsToOneControl(
                    window, topic + ", page " + sheet->Page(page)->windowTitle().toStdString());
            }
        });
    }
}

} // namespace
