// The program's progress bar: a shaded tube in one base colour, horizontal or vertical, with an
// indeterminate mode in which diagonal stripes move along the whole bar while the total is not
// known. Painted by the widget itself; Qt's double buffering keeps the moving stripes still.
#pragma once

#include "controls/ColorMath.h"

#include <QBasicTimer>
#include <QWidget>

class CMacProgressCtrl : public QWidget {
public:
    explicit CMacProgressCtrl(QWidget* parent = nullptr);

    // The base colour; the shades are derived from it.
    void SetColor(ColorRef base);
    ColorRef Color() const { return base_; }
    // On: the stripes move every 25 ms whatever the position; off: the position shows again.
    void SetIndeterminate(bool on);
    bool IsIndeterminate() const { return indeterminate_; }
    void SetVertical(bool vertical);

    void SetRange(int low, int high);
    void SetPos(int position);
    int Low() const { return low_; }
    int High() const { return high_; }
    int Pos() const { return position_; }
    int StripeOffset() const { return stripeOffset_; }

    // The filled part of `extent` pixels for the position within the range; none for an empty
    // range.
    static int FilledLength(int low, int high, int position, int extent);

    QSize sizeHint() const override { return {200, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct Shades {
        QColor base, light, lighter, lightest, dark, darker, frameMean, frameShadow;
    };
    Shades MakeShades() const;
    void PaintTube(class QPainter& painter, const QRect& bar, const Shades& shades) const;
    void PaintStripes(QPainter& painter, const QRect& bar, const Shades& shades) const;

    ColorRef base_;
    bool indeterminate_ = false;
    bool vertical_ = false;
    int stripeOffset_ = 0;
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
    QBasicTimer timer_;
};
