#include "controls/FocusShowingStyle.h"

#include <QStyleFactory>
#include <QStyleOption>

CFocusShowingStyle::CFocusShowingStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

void CFocusShowingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                     QPainter* painter, const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    const auto* button =
        element == CE_PushButton ? qstyleoption_cast<const QStyleOptionButton*>(option) : nullptr;
    if (!button || !(button->features & QStyleOptionButton::CommandLinkButton) ||
        !(button->state & State_HasFocus))
        return;
    QStyleOptionFocusRect frame;
    frame.QStyleOption::operator=(*button);
    // Fusion draws the frame only in a window where Tab was pressed; a dialog that opens with
    // the keyboard on a command link shows it at once.
    frame.state |= State_KeyboardFocusChange;
    frame.rect = subElementRect(SE_PushButtonFocusRect, button, widget);
    drawPrimitive(PE_FrameFocusRect, &frame, painter, widget);
}
