/*
 * Paints a progress bar from one base colour, either as a tube filled up to the position or, in
 * indeterminate mode, as diagonal stripes over the whole widget. The setters store state and
 * request a repaint; paintEvent derives the shades afresh and picks one of the two painters. A
 * timer that runs only in indeterminate mode advances the stripe offset by one pixel per tick.
 */
#include "controls/MacProgressCtrl.h"

#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

namespace {

constexpr int kShadeStep = 51;
constexpr int kStripeTimerMs = 25;
// Both the distance between stripes and the value at which the offset wraps; if the two differed,
// the pattern would jump at each wrap.
constexpr int kStripePeriod = 20;

} // namespace

CMacProgressCtrl::CMacProgressCtrl(QWidget* parent)
    : QWidget(parent), base_(FromQColor(palette().color(QPalette::Highlight)))
{
    // Qt then does not erase the background first, so paintEvent has to fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMacProgressCtrl::SetColor(ColorRef base)
{
    base_ = base;
    repaint();
}

void CMacProgressCtrl::SetIndeterminate(bool on)
{
    indeterminate_ = on;
    if (on) {
        // Switching on again while already on restarts the pattern from its first position.
        stripeOffset_ = 0;
        timer_.start(kStripeTimerMs, this);
    } else {
        timer_.stop();
    }
    update();
}

void CMacProgressCtrl::SetVertical(bool vertical)
{
    vertical_ = vertical;
    update();
}

void CMacProgressCtrl::SetRange(int low, int high)
{
    low_ = low;
    high_ = high;
    // Pulls the position into the new range: 80 becomes 50 when the range becomes 0 to 50. The min
    // and max let a range run backwards, as std::clamp needs its lower bound first.
    position_ = std::clamp(position_, std::min(low, high), std::max(low, high));
    update();
}

void CMacProgressCtrl::SetPos(int position)
{
    position_ = std::clamp(position, std::min(low_, high_), std::max(low_, high_));
    update();
}

int CMacProgressCtrl::FilledLength(int low, int high, int position, int extent)
{
    // An empty range would divide by zero below.
    if (high == low)
        return 0;
    // The product is formed in double so that it cannot overflow an int, and the result is cut
    // towards zero: 33 of 0 to 100 over 50 pixels gives 16. In a backward range both signs cancel:
    // 75 in 100 to 0 over 200 pixels gives 50.
    return static_cast<int>(static_cast<double>(position - low) * extent / (high - low));
}

CMacProgressCtrl::Shades CMacProgressCtrl::MakeShades() const
{
    ColorRef light = LightenColor(base_, kShadeStep);
    ColorRef lighter = LightenColor(light, kShadeStep);
    ColorRef dark = DarkenColor(base_, kShadeStep);
    QColor darkShadow = palette().color(QPalette::Shadow);
    QColor shadow = palette().color(QPalette::Dark);
    QColor mean((darkShadow.red() + shadow.red()) / 2, (darkShadow.green() + shadow.green()) / 2,
                (darkShadow.blue() + shadow.blue()) / 2);
    // The values are matched to the fields of Shades by position, so this order must follow the
    // declaration.
    return {ToQColor(base_),
            ToQColor(light),
            ToQColor(lighter),
            ToQColor(LightenColor(lighter, kShadeStep)),
            ToQColor(dark),
            ToQColor(DarkenColor(dark, kShadeStep)),
            mean,
            shadow};
}

void CMacProgressCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = rect();
    painter.fillRect(client, palette().color(QPalette::Button));
    const Shades shades = MakeShades();
    if (indeterminate_) {
        // This shade stays visible in the gaps that PaintStripes leaves.
        painter.fillRect(client, shades.lightest);
        PaintStripes(painter, client, shades);
        return;
    }
    int extent = vertical_ ? client.height() : client.width();
    int filled = std::clamp(FilledLength(low_, high_, position_, extent), 0, extent);
    if (filled == 0)
        return;
    // A vertical bar grows from the bottom: 50 filled pixels of 200 start at y 150.
    QRect bar = vertical_ ? QRect(0, client.height() - filled, client.width(), filled)
                          : QRect(0, 0, filled, client.height());
    painter.fillRect(bar, shades.lightest);
    PaintTube(painter, bar, shades);
}

// Lines along the bar: light and lighter near the upper (left) side, the base colour around
// them, dark and darker along the lower (right) side and closing the far end, then the frame.
void CMacProgressCtrl::PaintTube(QPainter& painter, const QRect& bar, const Shades& shades) const
{
    if (vertical_ && bar.height() < 4) {
        painter.fillRect(bar, shades.base);
        painter.setPen(shades.dark);
        // drawRect with a thin pen covers one pixel more than the rectangle's width and height,
        // hence the reduction.
        painter.drawRect(bar.adjusted(0, 0, -1, -1));
        return;
    }
    const int across = vertical_ ? bar.width() : bar.height();
    const QColor bands[] = {shades.base, shades.light, shades.lighter, shades.base};
    const QColor lower[] = {shades.darker, shades.dark, shades.base};
    auto line = [&](int offset, const QColor& color, bool fromFar) {
        // Drops lines that would fall outside a bar thinner than the shading.
        if (offset < 0 || offset >= across)
            return;
        painter.setPen(color);
        if (vertical_) {
            int x = fromFar ? bar.right() - offset : bar.left() + offset;
            painter.drawLine(x, bar.top(), x, bar.bottom());
        } else {
            int y = fromFar ? bar.bottom() - offset : bar.top() + offset;
            painter.drawLine(bar.left(), y, bar.right(), y);
        }
    };
    for (int i = 0; i < 4; ++i)
        line(i, bands[i], false);
    // Drawn second, so the dark side wins in a thin bar: at 5 pixels across, these lines land on
    // 4, 3 and 2 and cover the bands at 2 and 3.
    for (int i = 0; i < 3; ++i)
        line(i, lower[i], true);
    // The far end: dark, then the frame's two shades just beyond it where there is room.
    painter.setPen(shades.darker);
    if (vertical_) {
        painter.drawLine(bar.left(), bar.top(), bar.right(), bar.top());
    } else {
        painter.drawLine(bar.right(), bar.top(), bar.right(), bar.bottom());
        painter.setPen(shades.frameMean);
        painter.drawLine(bar.right() + 1, bar.top(), bar.right() + 1, bar.bottom());
        painter.setPen(shades.frameShadow);
        painter.drawLine(bar.right() + 2, bar.top(), bar.right() + 2, bar.bottom());
    }
    // Rounded near end.
    painter.setPen(shades.light);
    painter.drawPoint(bar.left(), vertical_ ? bar.bottom() : bar.top());
    painter.setPen(shades.dark);
    painter.drawPoint(vertical_ ? bar.right() : bar.left(), bar.bottom());
}

// Stripes at 45 degrees, ten lines each, repeating every 20 pixels and shifted by the offset.
void CMacProgressCtrl::PaintStripes(QPainter& painter, const QRect& bar, const Shades& shades) const
{
    // The null entry is a line left undrawn, where the background shows as the stripe's highlight.
    const QColor* colours[10] = {&shades.darker,  &shades.dark, &shades.base,    &shades.light,
                                 &shades.lighter, nullptr,      &shades.lighter, &shades.light,
                                 &shades.base,    &shades.dark};
    painter.save();
    painter.setClipRect(bar);
    const int length = vertical_ ? bar.height() : bar.width();
    const int across = vertical_ ? bar.width() : bar.height();
    // The division rounds down and the stripes lean, so two more carry the pattern past the far
    // end. A bar 200 long and 18 across gets 12; at offset 0 the last starts at -1 + 11 * 20 =
    // 219.
    const int count = length / kStripePeriod + 2;
    int start = stripeOffset_ + across - 19;
    for (int stripe = 0; stripe < count; ++stripe, start += kStripePeriod) {
        for (int k = 0; k < 10; ++k) {
            if (!colours[k])
                continue;
            painter.setPen(*colours[k]);
            // Where the line meets the bottom edge, or the right edge of a vertical bar. It meets
            // the opposite edge `across` pixels earlier, which gives the 45 degrees.
            int along = start + k;
            if (vertical_)
                painter.drawLine(bar.left(), bar.bottom() - (along - across), bar.right(),
                                 bar.bottom() - along);
            else
                painter.drawLine(bar.left() + along - across, bar.top(), bar.left() + along,
                                 bar.bottom());
        }
    }
    painter.restore();
}

void CMacProgressCtrl::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // Goes from 19 back to 0, where the pattern looks the same; a full cycle takes 20 ticks of 25
    // ms, half a second.
    stripeOffset_ = (stripeOffset_ + 1) % kStripePeriod;
    repaint();
}
