/*
 * Keeps a page's controls findable by id, so that a refusal naming an id can be shown as a tip
 * beside the right control.
 */
#include "controls/PropertyPageExt.h"

#include <QApplication>

CPropertyPageExt::CPropertyPageExt(const QString& title, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(title);
}

void CPropertyPageExt::SetControlId(int id, QWidget* control)
{
    controls_.Set(id, control);
}

QWidget* CPropertyPageExt::ControlById(int id) const
{
    return controls_.Find(id);
}

void CPropertyPageExt::Validate(int&, std::string&) {}

void CPropertyPageExt::ShowValidationError(int id, const std::string& message, bool beep)
{
    QWidget* control = ControlById(id);
    if (!control)
        return;
    if (!tip_)
        tip_ = new CMessageTip(this);
    tip_->SetTextColor(QColor(200, 0, 0));
    if (beep)
        QApplication::beep();
    // The control may sit inside nested containers, so its corner is mapped into the page's own
    // coordinates.
    tip_->Show(QRect(control->mapTo(this, QPoint(0, 0)), control->size()),
               QString::fromStdString(message));
}

void CPropertyPageExt::EnsureBuilt()
{
    if (built_)
        return;
    // Set before the call, so a BuildPage that leads back here does not build twice.
    built_ = true;
    BuildPage();
}
