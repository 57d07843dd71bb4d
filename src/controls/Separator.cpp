/*
 * Draws etched separator lines and a bold heading whose remaining width such a line fills. The
 * heading's width is measured in one helper, which both the size hint and the placing of the child
 * line use, so the two agree on where the text ends. Text, font and size each affect that measure,
 * so a change to one of them has to end in a new layout of the line.
 */
#include "controls/Separator.h"

#include <QEvent>
#include <QPainter>

CSeparator::CSeparator(QWidget* parent) : QWidget(parent)
{
    // Mouse events go to whatever lies beneath, so the line never swallows a click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Two one-pixel lines, the shadow and one pixel further the highlight, 2 pixels in from the ends.
void CSeparator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect box = rect();
    const QColor colours[] = {palette().color(QPalette::Dark), palette().color(QPalette::Light)};
    for (int i = 0; i < 2; ++i) {
        painter.setPen(colours[i]);
        if (IsVertical()) {
            // With a width of 5, (5 - 1) / 2 puts the shadow at x = 2 and the highlight at x = 3.
            int x = box.left() + (box.width() - 1) / 2 + i;
            painter.drawLine(x, box.top() + 2, x, box.top() + 2 + box.height() - 5);
        } else {
            int y = box.top() + (box.height() - 1) / 2 + i;
            // A box 100 wide runs from x = 2 to 2 + 100 - 5 = 97, two pixels short of the last
            // one, 99.
            painter.drawLine(box.left() + 2, y, box.left() + 2 + box.width() - 5, y);
        }
    }
}

CStaticSeparator::CStaticSeparator(const QString& text, QWidget* parent)
    : QWidget(parent), text_(text), line_(new CSeparator(this))
{
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    // The child line has to exist by now, because the font change reaches changeEvent, which lays
    // it out.
    setFont(bold);
    line_->setObjectName(QStringLiteral("separatorLine"));
    // In a layout it keeps the height of its heading and grows only along the line.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    Layout();
}

QSize CStaticSeparator::HeadingSize(const QString& text) const
{
    return fontMetrics().size(Qt::TextShowMnemonic, text);
}

QSize CStaticSeparator::sizeHint() const
{
    constexpr int kLineRoom = 20;
    // An empty heading is measured as one blank, which keeps the height of a text line.
    const QSize heading = HeadingSize(text_.isEmpty() ? QStringLiteral(" ") : text_ + ' ');
    return {heading.width() + kLineRoom, heading.height()};
}

QSize CStaticSeparator::minimumSizeHint() const
{
    return sizeHint();
}

void CStaticSeparator::SetText(const QString& text)
{
    text_ = text;
    updateGeometry();
    Layout();
    repaint();
}

// The line takes what the heading (and one blank after it) leaves of the width.
void CStaticSeparator::Layout()
{
    const int textWidth = text_.isEmpty() ? 0 : HeadingSize(text_ + QLatin1Char(' ')).width();
    // When the heading is wider than the control the line gets width 0, not a negative one.
    line_->setGeometry(textWidth, 0, std::max(0, width() - textWidth), height());
}

void CStaticSeparator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text_);
}

void CStaticSeparator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CStaticSeparator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        Layout();
    }
}
