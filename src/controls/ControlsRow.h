// Lays out a row of labels and buttons of a dialog left to right, each exactly as wide as its
// caption, so that a sentence made of a label, a link-like button and another label reads as one
// line whatever the captions are. Built once the dialog's controls exist, then arranged once.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

class CControlsRow {
public:
    // The dialog whose direct children form the row; not owned.
    explicit CControlsRow(QWidget* parent);

    // Appends the parent's direct child of each object name, in the list's order. A name without
    // such a child is refused with a std::runtime_error and nothing is appended.
    void AddControls(const QStringList& objectNames);

    // Sizes every label and button to its caption in the parent's font (height of the text;
    // width of the text plus 1 pixel, plus 10 more for a button) and places each control 1 pixel
    // right of the one before, keeping its own top; the first keeps its place, other kinds of
    // controls keep their size. A row of fewer than two controls is left untouched.
    void Arrange();

private:
    void SizeToCaption(QWidget* control) const;

    QWidget* parent_;
    std::vector<QWidget*> controls_;
};
