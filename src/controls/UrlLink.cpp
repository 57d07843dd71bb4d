/*
 * Makes a label behave as a link: a left click or Space leads to Activate, which prefers the
 * installed handler over opening the address. The link look comes from the widget's own font and
 * palette, while the focus frame is painted over the finished label.
 */
#include "controls/UrlLink.h"

#include "utility/process/OpenUrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

CURLLink::CURLLink(const QString& text, const QString& address, QWidget* parent)
    : QLabel(parent), address_(address)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette linkColours = palette();
    linkColours.setColor(QPalette::WindowText, linkColours.color(QPalette::Link));
    setPalette(linkColours);
}

bool CURLLink::Activate()
{
    if (handler_) {
        handler_();
        return true;
    }
    return OpenUrl(address_.toStdString());
}

void CURLLink::keyPressEvent(QKeyEvent* event)
{
    // Holding Space down sends repeats, which are passed on, so one press activates once.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        Activate();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CURLLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the label does not activate, which lets the user back out of a click by
    // dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Activate();
    QLabel::mouseReleaseEvent(event);
}

void CURLLink::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}
