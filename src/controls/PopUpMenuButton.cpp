/*
 * Opens the caller's menu beside the button on a click and waits there until the menu closes.
 */
#include "controls/PopUpMenuButton.h"

#include <QMenu>
#include <QStyle>

CPopUpMenuButton::CPopUpMenuButton(QMenu* menu, QWidget* parent) : QPushButton(parent), menu_(menu)
{
    connect(this, &QPushButton::clicked, this, [this] { DropMenu(); });
}

void CPopUpMenuButton::showEvent(QShowEvent* event)
{
    if (text().isEmpty() && icon().isNull()) {
        setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
        setIconSize(QSize(10, 10));
    }
    QPushButton::showEvent(event);
}

QPoint CPopUpMenuButton::MenuPosition() const
{
    return mapToGlobal(QPoint(width(), 0));
}

void CPopUpMenuButton::DropMenu()
{
    // The guarded pointer turns null when the menu is deleted elsewhere; a click then does
    // nothing.
    if (!menu_)
        return;
    setDown(true);
    menu_->exec(MenuPosition());
    setDown(false);
}
