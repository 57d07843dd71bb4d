// Keeps the controls of a resizable window in place as it is resized: each control is registered
// once, while the window has its designed size, with flags that say whether its right and bottom
// edges follow the window's, and whether it then stretches or moves. Every arrangement starts from
// the registered rectangles, so arranging twice for one size gives one result. The layout is a
// member of the window; the window calls Arrange from its resize handling.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class ControlAnchorLayout {
public:
    // Anchor flags, combined with "|". The stretch flags need their edge flag.
    static constexpr int stretchHorizontally = 1;
    static constexpr int stretchVertically = 2;
    static constexpr int right = 4;
    static constexpr int bottom = 8;
    static constexpr int fill = 15;

    // Registers the control with its own rectangle.
    void Anchor(QWidget* control, int flags);
    // Registers the control with the placeholder's rectangle and puts the control there: a
    // control made at run time takes the place of an invisible one of the window's design.
    void AnchorAt(QWidget* control, int flags, QWidget* placeholder);
    // AnchorAt with the placeholder found among the control's parent's children by object name;
    // nothing is registered when there is none.
    void AnchorAtItem(QWidget* control, int flags, const QString& placeholderName);
    // Lays every registered control out for its parent's current size (a control destroyed
    // meanwhile is skipped), then with `invalidate` repaints the parent.
    void Arrange(bool invalidate, QWidget* parent);
    // Forgets the first entry of the control.
    void Remove(QWidget* control);

private:
    struct Entry {
        QPointer<QWidget> control;
        int flags = 0;
        int rightMargin = 0;
        int bottomMargin = 0;
        QRect rectangle; // in the parent's coordinates
    };

    void Register(QWidget* control, int flags, const QWidget* source);

    std::vector<Entry> entries_;
};

// The four edge rules of Arrange, each on the control's current rectangle in its parent: the
// right or bottom edge put `margin` pixels from the parent's, stretching (the left or top edge
// stays) or moving (the size stays).
void AnchorStretchRight(QWidget* control, int margin, bool repaint);
void AnchorMoveRight(QWidget* control, int margin, bool repaint);
void AnchorStretchBottom(QWidget* control, int margin, bool repaint);
void AnchorMoveBottom(QWidget* control, int margin, bool repaint);
