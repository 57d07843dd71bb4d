// The base of the dialogs that edit a list of texts (addresses, words): an entry box whose
// "Add" becomes the default button while it holds text, so Enter adds the entry, and otherwise
// confirms; "Delete" removes the selected rows; OK checks every row as a regular expression when
// that box is ticked, and only then hands the rows back to the caller.
#pragma once

#include "controls/DialogExt.h"

#include <QStringList>

#include <string>
#include <vector>

class CListCtrlEx;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QVBoxLayout;

inline constexpr int kListId = 1044;
inline constexpr int kRegexId = 1021;
inline constexpr int kAddId = 1033;
inline constexpr int kDeleteId = 1032;
inline constexpr int kConfirmId = 1165;

class CListEditDialog : public CDialogExt {
public:
    QStringList Rows() const;

protected:
    CListEditDialog(QWidget* parent, const std::vector<std::string>& rows, int entryLimit,
                    const QString& prompt);

    // Adds the entry as the user typed it, or trimmed.
    virtual QString EntryToAdd() const = 0;
    // The entry box's text, each direction character in it as itself (the box shows it by name).
    QString Entry() const;
    // Hands the rows and the flags back; called once the rows passed the checks.
    virtual void HandBack() = 0;
    // For the extra controls of a dialog, placed between the entry box and the buttons.
    QVBoxLayout* OptionsLayout() const { return options_; }
    void Validate(int& id, std::string& message) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void ShowRegexBox(bool shown);
    // The Help button of the dialog of that template id, after Cancel.
    void AddHelpButton(int dialogId);

    QLineEdit* entry_;
    CListCtrlEx* list_;
    QStringListModel* model_;
    QCheckBox* regex_;
    QPushButton* add_;
    QPushButton* delete_;
    QPushButton* ok_;

private:
    void UpdateButtons();
    void OnAdd();
    void OnDelete();
    void FocusRow(int row);

    QVBoxLayout* options_;
    QHBoxLayout* buttons_;
};
