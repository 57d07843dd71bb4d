// CToolbarRows: toolbars side by side, each at its full width, wrapping onto a further row where
// the window is too narrow for them all. A narrow window thus shows every command in a second
// row instead of hiding the last ones behind a toolbar's overflow button.
#pragma once

#include <QWidget>

class QToolBar;

class CToolbarRows : public QWidget {
public:
    explicit CToolbarRows(QWidget* parent);

    // Appended after the toolbars already added; this widget becomes the toolbar's parent.
    void AddToolbar(QToolBar* toolbar);
};
