/*
 * Works the controls of a window by object name and reports what they show as plain text, so that
 * tests can state both input and expected result as strings. A way through the dialogs is made of
 * single steps: Select chooses an entry and hands any control that is not an item view to Change,
 * while Press sets off a link, button or action. Controls are brought to the front before use, and
 * typed text goes in as key events. Problems are recorded as test failures, and a failed assertion
 * leaves only the helper it stands in, so the caller runs on.
 */
#include "PersonControls.h"

#include "controls/UrlLink.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace roundtrip {

namespace {

// A list whose entries are ticked: it shows, and is changed by, the ticked ones.
bool HasTicks(const QAbstractItemModel& model)
{
    // With no first row to judge by, an empty list counts as one without ticks, and Change then
    // adds to it through the entry field.
    if (model.rowCount() == 0)
        return false;
    const QModelIndex first = model.index(0, 0);
    // The flag alone is not enough: a QListWidgetItem is user-checkable by default, but shows a
    // box only once it has a check state.
    return (model.flags(first) & Qt::ItemIsUserCheckable) &&
           first.data(Qt::CheckStateRole).isValid();
}

} // namespace

// Each name is searched for at any depth below the widget found before it, so a path needs only
// enough names to be unambiguous. Null means some part was not found, and callers decide whether
// that is a failure.
QWidget* FindControl(QWidget& window, const QString& path)
{
    QWidget* found = &window;
    for (const QString& name : path.split('/')) {
        found = found->findChild<QWidget*>(name);
        if (!found)
            return nullptr;
    }
    return found;
}

// Gives text in the same form that Change accepts, so a value set can be compared directly with
// the value read back. A button that cannot be checked has no value and ends in the failure below.
QString Shown(QWidget& control)
{
    if (auto* button = qobject_cast<QAbstractButton*>(&control); button && button->isCheckable())
        return button->isChecked() ? "on" : "off";
    if (auto* edit = qobject_cast<QLineEdit*>(&control))
        return edit->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(&control))
        return text->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(&control))
        return combo->currentText();
    // Must come before the QAbstractSpinBox case, which would match too and return the text with
    // any prefix or suffix.
    if (auto* spin = qobject_cast<QSpinBox*>(&control))
        return QString::number(spin->value());
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(&control))
        return spin->text();
    if (auto* slider = qobject_cast<QAbstractSlider*>(&control))
        return QString::number(slider->value());
    if (auto* label = qobject_cast<QLabel*>(&control))
        return label->text();
    // The ampersand marks the shortcut key: a tab captioned "&Other" is reported as "Other".
    if (auto* tabs = qobject_cast<QTabWidget*>(&control))
        return tabs->tabText(tabs->currentIndex()).remove('&');
    // Only the first column is read, one entry a line. Where entries have ticks, the unticked ones
    // are left out.
    if (auto* view = qobject_cast<QAbstractItemView*>(&control)) {
        const bool ticks = HasTicks(*view->model());
        QStringList entries;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex entry = view->model()->index(row, 0);
            if (!ticks || entry.data(Qt::CheckStateRole).toInt() == Qt::Checked)
                entries.append(entry.data().toString());
        }
        return entries.join('\n');
    }
    ADD_FAILURE() << control.objectName().toStdString() << ": a "
                  << control.metaObject()->className() << " is not read here";
    return {};
}

namespace {

// Every tab on the way to the control is brought to the front, as a person clicks it.
void Reveal(QWidget& control)
{
    // Climbs through all the parents, so tabs nested in other tabs are each switched to the page
    // that contains the control.
    for (QWidget* part = &control; part; part = part->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(part))
            for (int index = 0; index < tabs->count(); ++index)
                if (tabs->widget(index)->isAncestorOf(&control))
                    tabs->setCurrentIndex(index);
    QApplication::processEvents();
}

// The old text is selected first so that the first key replaces it. An empty value has no keys to
// send, so Delete is pressed to clear the field.
void Type(QWidget& field, const QString& value)
{
    field.setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(&field))
        edit->selectAll();
    else if (auto* text = qobject_cast<QPlainTextEdit*>(&field))
        text->selectAll();
    if (value.isEmpty())
        QTest::keyClick(&field, Qt::Key_Delete);
    else
        TypeKeys(field, value);
}

} // namespace

// One key a character, as a keyboard gives it: a character beyond ASCII comes as a key with that
// text (QTest::keyClicks knows ASCII keys only), and one outside the Basic Multilingual Plane as
// one key whose text is both halves of its surrogate pair.
void TypeKeys(QWidget& field, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair takes two units: for U+1F600 the length is 2 and i is moved to the
        // second half, so the loop's own step lands on the next character. An unpaired half at the
        // end is sent alone.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        i += length - 1;
        if (character.at(0).unicode() < 0x80)
            QTest::keyClick(&field, character.at(0).toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, character, Qt::NoModifier);
    }
}

// The value is read according to the kind of control: "on" or anything else for a checkable
// button, a caption for tabs, and one entry a line for lists.
void Change(QWidget& control, const QString& value)
{
    Reveal(control);
    ASSERT_TRUE(control.isVisibleTo(control.window())) << "a person cannot reach a hidden control";
    ASSERT_TRUE(control.isEnabled()) << "a person cannot change a disabled control";
    if (auto* button = qobject_cast<QAbstractButton*>(&control); button && button->isCheckable()) {
        // A click toggles, so it is made only when the state differs from the one wanted.
        if (button->isChecked() != (value == "on"))
            button->click();
    } else if (qobject_cast<QLineEdit*>(&control) || qobject_cast<QPlainTextEdit*>(&control)) {
        Type(control, value);
    } else if (auto* combo = qobject_cast<QComboBox*>(&control)) {
        if (combo->isEditable()) {
            // Typing allows text that is not among the entries, which findText below would reject.
            Type(*combo->lineEdit(), value);
            return;
        }
        const int index = combo->findText(value);
        ASSERT_GE(index, 0) << value.toStdString() << " is not among the entries";
        combo->setCurrentIndex(index);
        // Setting the index from code does not emit the activated signals, which Qt keeps for a
        // choice by the user, so they are sent by hand.
        Q_EMIT combo->activated(index);
        Q_EMIT combo->textActivated(value);
    } else if (auto* spin = qobject_cast<QSpinBox*>(&control)) {
        // The value is set, not typed: text that is no number becomes 0, and a number outside the
        // range is brought to the nearest end.
        spin->setValue(value.toInt());
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(&control)) {
        slider->setValue(value.toInt());
    } else if (auto* tabs = qobject_cast<QTabWidget*>(&control)) {
        QStringList captions;
        for (int index = 0; index < tabs->count(); ++index)
            captions.append(tabs->tabText(index).remove('&'));
        ASSERT_TRUE(captions.contains(value))
            << "the tabs are " << captions.join(", ").toStdString();
        tabs->setCurrentIndex(static_cast<int>(captions.indexOf(value)));
        QApplication::processEvents();
    } else if (auto* view = qobject_cast<QAbstractItemView*>(&control);
               view && HasTicks(*view->model())) {
        // The value is the whole set of ticks, so entries it does not name are unticked.
        const QStringList ticked = value.split('\n');
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex entry = view->model()->index(row, 0);
            view->model()->setData(
                entry, ticked.contains(entry.data().toString()) ? Qt::Checked : Qt::Unchecked,
                Qt::CheckStateRole);
        }
    } else if (qobject_cast<QAbstractItemView*>(&control)) {
        // Entries are only added, never removed: with "a" shown and "a" and "b" wanted, just "b"
        // is typed and added. The entry field and Add button are looked for in the whole window,
        // as they lie outside the list.
        QWidget* dialog = control.window();
        const QStringList shown = Shown(control).split('\n');
        for (const QString& item : value.split('\n'))
            if (!shown.contains(item)) {
                QWidget* entry = FindControl(*dialog, "entry");
                auto* add = qobject_cast<QAbstractButton*>(FindControl(*dialog, "add"));
                ASSERT_TRUE(entry && add) << "a list without an entry field and Add";
                Type(*entry, item);
                add->click();
            }
    } else {
        ADD_FAILURE() << control.objectName().toStdString() << ": a "
                      << control.metaObject()->className() << " is not changed here";
    }
}

namespace {

// Looks through every column, row by row, and returns the first cell whose text matches exactly.
QModelIndex FindEntry(const QAbstractItemModel& model, const QString& text)
{
    for (int row = 0; row < model.rowCount(); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            if (model.index(row, column).data().toString() == text)
                return model.index(row, column);
    return {};
}

} // namespace

// The step is split at its first equals sign, so the entry's text may contain others.
void Select(QWidget& window, const std::string& step)
{
    const auto equals = step.find('=');
    QWidget* control = FindControl(window, QString::fromStdString(step.substr(0, equals)));
    ASSERT_NE(control, nullptr) << step;
    auto* view = qobject_cast<QAbstractItemView*>(control);
    if (!view) {
        Change(*control, QString::fromStdString(step.substr(equals + 1)));
        return;
    }
    Reveal(*view);
    const QString text = QString::fromStdString(step.substr(equals + 1));
    QModelIndex entry = FindEntry(*view->model(), text);
    QElapsedTimer waited;
    // A list may be filled only after its window opens, so events are processed until the entry
    // appears or the time limit is reached.
    waited.start();
    while (!entry.isValid() && waited.elapsed() < kHangBound) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        entry = FindEntry(*view->model(), text);
    }
    ASSERT_TRUE(entry.isValid()) << step << ": no such entry";
    view->setCurrentIndex(entry);
    // The whole row is selected, not just the matching cell, and any earlier selection is dropped.
    view->selectionModel()->select(entry,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
}

// Widgets are tried first. An action is no widget, so FindControl cannot see it and it is looked
// up separately by its full name.
void Press(QWidget& window, const std::string& name)
{
    const QString path = QString::fromStdString(name);
    if (QWidget* control = FindControl(window, path)) {
        Reveal(*control);
        // A selection enables its commands from a deferred call.
        QElapsedTimer waited;
        waited.start();
        while (!control->isEnabled() && waited.elapsed() < kHangBound)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!control->isEnabled()) {
            ADD_FAILURE() << name << " is disabled";
            return;
        }
        if (auto* link = dynamic_cast<CURLLink*>(control))
            link->Activate();
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            button->click();
        else
            ADD_FAILURE() << name << " is not pressed here";
        return;
    }
    if (auto* action = window.findChild<QAction*>(path)) {
        action->trigger();
        return;
    }
    ADD_FAILURE() << name << " is not in " << window.objectName().toStdString();
}

} // namespace roundtrip
