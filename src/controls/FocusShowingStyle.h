// The program's style: Fusion, which marks where the keyboard is in lists, boxes and buttons but
// draws no mark at all on a command link (the New dialog's items): there Tab moved the keyboard
// and nothing changed on the screen. A command link with the keyboard gets Fusion's focus frame.
#pragma once

#include <QProxyStyle>

class CFocusShowingStyle : public QProxyStyle {
public:
    CFocusShowingStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
