#include "controls/DialogExt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

CDialogExt::CDialogExt(QWidget* parent) : QDialog(parent)
{
    // Enter reaches the focused field before the dialog turns it into a click of the default
    // button: only an application-wide filter sees which field it was.
    qApp->installEventFilter(this);
}

void CDialogExt::SetControlId(int id, QWidget* control)
{
    controls_.Set(id, control);
}

QWidget* CDialogExt::ControlById(int id) const
{
    return controls_.Find(id);
}

void CDialogExt::SetOkButton(QAbstractButton* ok)
{
    okButton_ = ok;
    SetControlId(kOkButtonId, ok);
    if (auto* push = qobject_cast<QPushButton*>(ok))
        push->setDefault(true);
    connect(ok, &QAbstractButton::clicked, this, [this] { OnOk(); });
}

void CDialogExt::Validate(int&, std::string&) {}

void CDialogExt::OnOk()
{
    int id = -1;
    std::string message;
    Validate(id, message);
    if (IsRefusal(id, message)) {
        ShowValidationError(id, message, false);
        return;
    }
    accept();
}

bool CDialogExt::TipBelongsAt(QWidget* control, bool force) const
{
    QWidget* focus = QApplication::focusWidget();
    if (force || focus == control || (focus && control->isAncestorOf(focus)))
        return true; // the ancestor case: the edit field inside a combo box
    return focus && focus == okButton_ && (!enterWindow_ || enterWindow_ == control);
}

bool CDialogExt::ShowValidationError(int id, const std::string& message, bool force)
{
    QWidget* control = ControlById(id);
    if (!control)
        return true;
    if (TipBelongsAt(control, force)) {
        if (!tip_)
            tip_ = new CMessageTip(this);
        tip_->SetTextColor(QColor(200, 0, 0));
        QApplication::beep();
        tip_->Show(QRect(control->mapTo(this, QPoint(0, 0)), control->size()),
                   QString::fromStdString(message));
    }
    enterWindow_ = nullptr;
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

bool CDialogExt::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // A key event climbs from the focused widget to its parents: only its first receiver
        // counts.
        if (enter && widget && widget->window() == this && (!focus || widget == focus) &&
            widget != okButton_)
            enterWindow_ = widget;
    }
    return QDialog::eventFilter(watched, event);
}
