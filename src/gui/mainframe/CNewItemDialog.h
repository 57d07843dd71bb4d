// The New dialog: what to create, each with its description, and the getting-started tutorials.
// Clicking a kind ends the dialog with OK and creates it at once; clicking a tutorial opens its
// help page and keeps the dialog open; "Close" creates nothing.
#pragma once

#include "gui/mainframe/NewItems.h"

#include <QDialog>

class QScrollArea;
class QVBoxLayout;

class CNewItemDialog : public QDialog, public CNewItemEditor::IView {
public:
    enum Group { KindsGroup = 155, TutorialsGroup = 156 };

    CNewItemDialog(CNewItemEditor& editor, QWidget* parent);

    void Show(const CNewItemEditor::Items& items, int initialSelection) override;
    // A link of a group was clicked; `itemData` is the item's or tutorial's index. Any other
    // group, or a tutorial index the dialog does not know, is the internal error.
    void OnLinkClicked(int group, int itemData);

private:
    void FitToContent(const QScrollArea& scroll, const QWidget& panel);

    CNewItemEditor& editor_;
    QVBoxLayout* kinds_;
};
