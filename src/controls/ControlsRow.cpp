/*
 * Turns object names into a list of controls and then packs these into a line. AddControls must
 * come before Arrange, which sizes each control before using its right edge to place the next. The
 * list holds plain pointers, so the controls must still exist when Arrange runs.
 */
#include "controls/ControlsRow.h"

#include "utility/runtime/LastError.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QRect>
#include <QWidget>
#include <stdexcept>

CControlsRow::CControlsRow(QWidget* parent) : parent_(parent) {}

void CControlsRow::AddControls(const QStringList& objectNames)
{
    std::vector<QWidget*> found;
    for (const QString& name : objectNames) {
        // A null parent makes the first name throw, so a row with controls has a parent and
        // SizeToCaption can use its font unchecked.
        auto* control = parent_ == nullptr
                            ? nullptr
                            : parent_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        if (control == nullptr)
            throw std::runtime_error(InvalidArgumentsText());
        found.push_back(control);
    }
    // Reached only when every name was found, so a failed call leaves the row unchanged.
    controls_.insert(controls_.end(), found.begin(), found.end());
}

void CControlsRow::SizeToCaption(QWidget* control) const
{
    QString caption;
    int extraWidth = 1;
    if (auto* label = qobject_cast<QLabel*>(control)) {
        caption = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        caption = button->text();
        extraWidth += 10;
    } else {
        return;
    }
    // The dialog's font, not the control's own: the row reads as one sentence of the dialog.
    QFontMetrics metrics(parent_->font());
    control->resize(metrics.horizontalAdvance(caption) + extraWidth, metrics.height());
}

void CControlsRow::Arrange()
{
    if (controls_.size() < 2)
        return;
    SizeToCaption(controls_.front());
    QRect previous = controls_.front()->geometry();
    for (size_t i = 1; i < controls_.size(); ++i) {
        QWidget* control = controls_[i];
        SizeToCaption(control);
        // QRect::right() is the last pixel column inside, so the gap of one pixel is +2.
        control->move(previous.right() + 2, control->geometry().top());
        // Read again after sizing and moving: a control at x 10 with width 50 ends at column 59,
        // so the next starts at 61.
        previous = control->geometry();
    }
}
