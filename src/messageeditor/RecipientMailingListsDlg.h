// "Recipients": the mailing lists a broadcast goes to, ticked in a list, and four member filter
// rows (field, operator, value). A passive view: RecipientPresenter fills it when it raises
// `initialised` and decides on OK, which raises `ok` instead of closing.
#pragma once

#include "controls/DialogExt.h"
#include "editors/RecipientView.h"

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

class CRecipientMailingListsDlg : public CDialogExt, public IRecipientView {
public:
    explicit CRecipientMailingListsDlg(QWidget* parent = nullptr);

    void AddMailingList(const std::string& name) override;
    void CheckMailingList(const std::string& name) override;
    void SetFilterFields(const std::vector<std::string>& names) override;
    void SetFilterOperators(const std::vector<std::string>& names) override;
    std::vector<std::string> GetCheckedMailingLists() override;
    std::vector<FilterRow> GetFilters() override;
    void SetFilters(const std::vector<FilterRow>& rows) override;
    bool ShowModal() override;
    void Accept() override;
    void ShowNoSelectionError() override;
    void HideFilters() override;

    // OK reaches the presenter; only Accept closes the dialog with OK.
    void accept() override;

private:
    QListWidget* lists_;
    QLabel* filtersCaption_;
    std::array<QComboBox*, kRecipientFilterRows> fields_{};
    std::array<QComboBox*, kRecipientFilterRows> operators_{};
    std::array<QLineEdit*, kRecipientFilterRows> values_{};
    bool initialised_ = false;
    bool accepting_ = false;
};
