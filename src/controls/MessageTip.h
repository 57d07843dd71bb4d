// The balloon that names refused input next to its control: a frameless tool-tip window owned by
// a dialog or page, showing one message (lines split by "\n") in a framed box with a soft shadow.
// It goes by itself after five seconds (later while the mouse rests on it), when the application
// loses the active window, or at once at any key press but Enter (Enter confirms again) and at
// any mouse press in the application. One tip per owner is reused for every message.
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

class CMessageTip : public QWidget {
public:
    static constexpr int displayTimeMs = 5000;
    static constexpr int timerPeriodMs = 500;
    static constexpr int shadowSize = 6;

    explicit CMessageTip(QWidget* owner);

    void SetTextColor(const QColor& color) { textColor_ = color; }
    QColor TextColor() const { return textColor_; }
    QString Message() const { return message_; }

    // Shows the message above the control whose rectangle is given in the owner's coordinates;
    // nothing for an empty rectangle or message. Showing again moves the tip and restarts its time.
    void Show(const QRect& control, const QString& message);
    void Hide();

    // The size the whole window needs for the text, margins and shadow included.
    QSize MeasureText(const QString& text) const;
    // The window's screen rectangle: its bottom-left corner at the anchor, kept on the primary
    // screen to the right, left and top.
    QRect PlaceWindow(const QPoint& anchor, const QSize& size) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawShadow(class QPainter& painter, const QRect& box) const;

    QString message_;
    QColor textColor_{200, 0, 0};
    QBasicTimer timer_;
    int elapsedMs_ = 0;
};
