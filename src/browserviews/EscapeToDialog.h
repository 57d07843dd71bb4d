#pragma once

class QWidget;

// A browser view hands none of the keys it is given back to its window, whatever the page does
// with them, so Escape in a view would leave the dialog holding it open. This lets Escape in the
// view reach the dialog as it does from any other field of it.
void PassEscapeToDialog(QWidget& view);
