// "Browse": the user picks one text of a list. The result is the text's index in the caller's
// list, whatever order the list is shown in.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class CListCtrlEx;
class QPushButton;
class QStandardItemModel;

class CStringListDialog : public QDialog {
public:
    CStringListDialog(QWidget* parent, std::vector<std::string> texts, const std::string& caption,
                      bool sort, int selected);

    // The chosen index after OK, else -1.
    int Result() const { return result_; }

private:
    int SingleSelectedIndex() const; // the caller's index, -1 unless exactly one is selected
    void OnSelectionChanged();
    void OnOk();

    std::vector<std::string> texts_;
    int result_ = -1;
    QStandardItemModel* model_;
    CListCtrlEx* list_;
    QPushButton* ok_;
};

// Shows "Browse" modally: true and the chosen index when the user confirmed a choice, else false
// and -1.
bool ShowStringListDialog(QWidget* parent, const std::string& caption,
                          const std::vector<std::string>& texts, bool sort, int selected,
                          int& chosen);
// The same, handing back the chosen text ("" when nothing was chosen).
bool ChooseStringFromList(QWidget* parent, const std::string& caption,
                          const std::vector<std::string>& texts, bool sort, int selected,
                          std::string& chosen);
