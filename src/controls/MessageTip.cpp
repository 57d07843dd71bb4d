/*
 * Shows a short-lived message window above a control and takes it away again. Show measures the
 * text, places the window, and starts both the timer and an event filter on the whole application;
 * paintEvent then draws shadow, box and text. The timer handles expiry and the loss of the active
 * window, the filter handles keys and clicks, and both end in Hide, which stops them. MeasureText
 * and paintEvent share the margins and shadowSize, so a change to one must be matched in the
 * other.
 */
#include "controls/MessageTip.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int kLeftMargin = 6;
constexpr int kTopMargin = 4;
constexpr int kRightMargin = 8;
constexpr int kBottomMargin = 4;
// Where the tip's bottom-left corner sits relative to the control's top-left corner.
constexpr QPoint kAnchorOffset(-6, 0);
constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;

// The shadow's shade at step j: the share of the background's brightness left, in percent.
int ShadePercent(int j)
{
    // The inner division is in whole numbers, 50 / 6 = 8, so step 0 gives 50, step 5 gives 90 and
    // step 6 gives 98 percent.
    return 50 + j * (50 / CMessageTip::shadowSize);
}

bool IsEnter(const QKeyEvent* key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool IsButtonPress(const QEvent* event)
{
    // The type is checked before the cast below, which holds only for mouse events. Non-client
    // presses are those on a window's title bar or frame.
    if (event->type() != QEvent::MouseButtonPress &&
        event->type() != QEvent::NonClientAreaMouseButtonPress)
        return false;
    Qt::MouseButton button = static_cast<const QMouseEvent*>(event)->button();
    return button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton;
}

} // namespace

CMessageTip::CMessageTip(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("messageTip"));
    // The keyboard focus stays in the control, so the user can correct the input while the tip is
    // up.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground); // the shadow lets what is below show through
    setFont(QToolTip::font());
}

void CMessageTip::Show(const QRect& control, const QString& message)
{
    if (control.isNull() || message.isEmpty() || !parentWidget())
        return;
    message_ = message;
    QPoint anchor = parentWidget()->mapToGlobal(control.topLeft() + kAnchorOffset);
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    setGeometry(PlaceWindow(anchor, MeasureText(message_)));
    show();
    // When the tip is already visible at the same size, show() paints nothing, and the old message
    // would stay on screen.
    update();
    elapsedMs_ = 0;
    timer_.start(timerPeriodMs, this);
}

void CMessageTip::Hide()
{
    timer_.stop();
    hide();
    qApp->removeEventFilter(this);
}

QSize CMessageTip::MeasureText(const QString& text) const
{
    QFontMetrics metrics(font());
    int width = 0;
    // The two extra blanks leave some slack, so that a line which just fits is not wrapped when it
    // is drawn.
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, metrics.horizontalAdvance(line + QStringLiteral("  ")));
    int height = metrics.boundingRect(QRect(0, 0, width, 100000), kTextFlags, text).height();
    // A text of 100 by 15 pixels needs a window of 120 by 29; paintEvent takes the same 20 and 14
    // off again.
    return {width + kLeftMargin + kRightMargin + shadowSize,
            height + kTopMargin + kBottomMargin + shadowSize};
}

QRect CMessageTip::PlaceWindow(const QPoint& anchor, const QSize& size) const
{
    // QRect::right() is the last column inside, hence the + 1 below. On a screen 1920 wide, a tip
    // of 120 anchored at 1850 would end at 1970 and moves to 1800. The left edge is checked after
    // the right one, so a tip wider than the screen starts at 0 and shows the beginning of its
    // text.
    QRect window(QPoint(anchor.x(), anchor.y() - size.height()), size);
    QScreen* screen = QGuiApplication::primaryScreen();
    int screenWidth = screen ? screen->geometry().width() : window.right() + 1;
    if (window.right() + 1 > screenWidth)
        window.moveLeft(screenWidth - window.width());
    if (window.left() < 0)
        window.moveLeft(0);
    if (window.top() < 0)
        window.moveTop(0);
    return window;
}

void CMessageTip::paintEvent(QPaintEvent*)
{
    if (message_.isEmpty())
        return;
    QPainter painter(this);
    QRect box = rect().adjusted(0, 0, -shadowSize, -shadowSize);
    // The shadow comes first because its innermost bottom row lies on the box's last row and has
    // to be covered by the fill.
    DrawShadow(painter, box);
    painter.fillRect(box, palette().color(QPalette::ToolTipBase));
    painter.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom lines just outside the rectangle, so it is made
    // one smaller to keep the frame on the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(textColor_);
    painter.drawText(box.adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin),
                     kTextFlags, message_);
}

// Bands on the right and at the bottom, darkest next to the box, fading outward and fading in
// near the box's corners; drawn as translucent black over whatever lies below the window.
void CMessageTip::DrawShadow(QPainter& painter, const QRect& box) const
{
    const int s = shadowSize, w = box.width(), h = box.height();
    auto shade = [&painter](int x, int y, int length, bool horizontal, int percent) {
        if (length <= 0)
            return;
        // The share of brightness left becomes the opacity of black: 50 percent gives alpha 127,
        // 90 percent gives 25.
        QColor dark(0, 0, 0, (100 - percent) * 255 / 100);
        painter.fillRect(horizontal ? QRect(x, y, length, 1) : QRect(x, y, 1, length), dark);
    };
    // The first two calls draw the bottom and right bands, each line longer than the one before;
    // the last two fill the triangles where the bands begin, from 98 percent down to 58. The
    // pieces meet without overlapping, since translucent black laid twice would show as a darker
    // spot.
    for (int k = 0; k < s; ++k) {
        shade(2 * s - k, h - 1 + k, w + k - (2 * s - k), true, ShadePercent(k));
        shade(w + k, 2 * s - k - 1, h + k - (2 * s - k - 1), false, ShadePercent(k));
        shade(s + k, h - 1, s - k, false, ShadePercent(s - k));
        shade(w, s - 1 + k, s - k, true, ShadePercent(s - k));
    }
}

void CMessageTip::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    if (!QApplication::activeWindow()) { // the user went to another program
        Hide();
        return;
    }
    // Time is counted in ticks and goes on while the mouse rests on the box, so a tip that is
    // overdue leaves at the first tick after the mouse does.
    elapsedMs_ += timerPeriodMs;
    QRect resting = geometry().adjusted(0, 0, -shadowSize, -shadowSize);
    if (!resting.contains(QCursor::pos()) && elapsedMs_ >= displayTimeMs)
        Hide();
}

bool CMessageTip::eventFilter(QObject* watched, QEvent* event)
{
    bool keyCloses = event->type() == QEvent::KeyPress && !IsEnter(static_cast<QKeyEvent*>(event));
    if (keyCloses || IsButtonPress(event))
        Hide();
    // The event is passed on, so the key or click that closes the tip still does its normal work.
    return QWidget::eventFilter(watched, event);
}
