// A caption with a mnemonic ("&Name:") for a control: Qt underlines the letter and moves the focus
// to the control only when the label has a buddy, and otherwise shows the "&" itself. Form rows
// whose field is a layout get no buddy from the form, so they take one of these.
#pragma once

#include <QLabel>

inline QLabel* MakeBuddyLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}
