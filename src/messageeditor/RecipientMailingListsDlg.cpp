/*
 * Holds the widgets for choosing mailing lists and filter rows, and leaves the decisions to
 * whoever handles its two events. ShowModal raises `initialised` before the first run, which is
 * the time to add lists, fill the combo boxes and then restore checks and filters, as restoring
 * looks for entries already there. OK raises `ok`; the handler reads the choices and calls either
 * Accept to close or ShowNoSelectionError to keep the dialog open.
 */
#include "messageeditor/RecipientMailingListsDlg.h"

#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kRecipientListsDialogId = 330;

namespace {

constexpr int kListId = 1056;
constexpr int kFilterCaptionId = 1409;
// These three tables are indexed by filter row, so the first row has the ids 1249, 1405 and 158.
// Each needs one entry per row.
constexpr int kFieldIds[kRecipientFilterRows] = {1249, 1250, 1251, 1252};
constexpr int kOperatorIds[kRecipientFilterRows] = {1405, 1406, 1407, 1408};
constexpr int kValueIds[kRecipientFilterRows] = {158, 159, 160, 161};
constexpr int kShortHeight = 245;

// Adds to what the box already holds, then selects the first entry, or none when the box is still
// empty.
void AppendItems(QComboBox* combo, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        combo->addItem(QString::fromStdString(name));
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

// Selects the entry that matches the text exactly, including case. A text that is not in the box
// leaves the selection as it was.
void SelectText(QComboBox* combo, const std::string& text)
{
    const int index = combo->findText(QString::fromStdString(text));
    if (index >= 0)
        combo->setCurrentIndex(index);
}

} // namespace

CRecipientMailingListsDlg::CRecipientMailingListsDlg(QWidget* parent)
    : CDialogExt(parent), lists_(new QListWidget(this)),
      filtersCaption_(new QLabel("Subscriber &filters:", this))
{
    SetDialogHelp(this, kRecipientListsDialogId);
    setWindowTitle("Recipients");
    setObjectName("recipientsDialog");
    lists_->setObjectName("mailingLists");
    lists_->setSelectionMode(QAbstractItemView::SingleSelection);
    SetControlId(kListId, lists_);
    filtersCaption_->setObjectName("filtersCaption");
    SetControlId(kFilterCaptionId, filtersCaption_);
    auto* listsCaption = new QLabel("&Target mailing lists:", this);
    listsCaption->setBuddy(lists_);

    auto* rows = new QGridLayout;
    for (int row = 0; row < kRecipientFilterRows; ++row) {
        const QString number = QString::number(row + 1);
        fields_[row] = new QComboBox(this);
        fields_[row]->setObjectName("field" + number);
        operators_[row] = new QComboBox(this);
        operators_[row]->setObjectName("operator" + number);
        values_[row] = new QLineEdit(this);
        values_[row]->setObjectName("value" + number);
        SetControlId(kFieldIds[row], fields_[row]);
        SetControlId(kOperatorIds[row], operators_[row]);
        SetControlId(kValueIds[row], values_[row]);
        rows->addWidget(fields_[row], row, 0);
        rows->addWidget(operators_[row], row, 1);
        rows->addWidget(values_[row], row, 2);
    }
    // A label's shortcut moves the focus to its buddy, here the first field box.
    filtersCaption_->setBuddy(fields_[0]);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    SetOkButton(ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(listsCaption);
    layout->addWidget(lists_, 1);
    layout->addWidget(filtersCaption_);
    layout->addLayout(rows);
    layout->addWidget(buttons);
}

void CRecipientMailingListsDlg::AddMailingList(const std::string& name)
{
    auto* item = new QListWidgetItem(QString::fromStdString(name));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // Each list goes in at the top, so the rows stand in reverse order of the calls: adding A, B,
    // C shows C, B, A.
    lists_->insertItem(0, item);
}

// Ticks the first row whose text equals the name. A name with no row ends in an exception, so the
// lists must be added before they are checked.
void CRecipientMailingListsDlg::CheckMailingList(const std::string& name)
{
    const QString text = QString::fromStdString(name);
    for (int row = 0; row < lists_->count(); ++row) {
        if (lists_->item(row)->text() == text) {
            lists_->item(row)->setCheckState(Qt::Checked);
            return;
        }
    }
    std::string error = InternalErrorTextAt("RecipientMailingListsDlg", 84);
    const std::string occurred = "An internal error has occurred.";
    // Puts the extra sentence directly behind the general one, ahead of whatever text follows it.
    error.insert(error.find(occurred) + occurred.size(),
                 " Invalid arguments have been passed to the function.");
    ThrowZqkException(error, 0);
}

void CRecipientMailingListsDlg::SetFilterFields(const std::vector<std::string>& names)
{
    for (QComboBox* combo : fields_)
        AppendItems(combo, names);
}

void CRecipientMailingListsDlg::SetFilterOperators(const std::vector<std::string>& names)
{
    for (QComboBox* combo : operators_)
        AppendItems(combo, names);
}

// The names come in row order from top to bottom, not in the order they were ticked; the result is
// empty when none is.
std::vector<std::string> CRecipientMailingListsDlg::GetCheckedMailingLists()
{
    std::vector<std::string> names;
    for (int row = 0; row < lists_->count(); ++row) {
        if (lists_->item(row)->checkState() == Qt::Checked)
            names.push_back(lists_->item(row)->text().toStdString());
    }
    return names;
}

// Returns one entry per filter row, including rows without a value, so the caller has to tell used
// rows from unused ones. Hidden rows are read too.
std::vector<FilterRow> CRecipientMailingListsDlg::GetFilters()
{
    std::vector<FilterRow> rows;
    for (int row = 0; row < kRecipientFilterRows; ++row) {
        rows.push_back({fields_[row]->currentText().toStdString(),
                        operators_[row]->currentText().toStdString(), EditedText(*values_[row])});
    }
    return rows;
}

// Given two filters, rows 0 and 1 take them while rows 2 and 3 go back to the first entries and an
// empty value. Filters beyond the number of rows are ignored.
void CRecipientMailingListsDlg::SetFilters(const std::vector<FilterRow>& rows)
{
    for (std::size_t row = 0; row < kRecipientFilterRows; ++row) {
        if (row < rows.size()) {
            SelectText(fields_[row], rows[row].field);
            SelectText(operators_[row], rows[row].comparison);
            ShowStoredText(*values_[row], rows[row].value);
        } else {
            fields_[row]->setCurrentIndex(fields_[row]->count() > 0 ? 0 : -1);
            operators_[row]->setCurrentIndex(operators_[row]->count() > 0 ? 0 : -1);
            ShowStoredText(*values_[row], {});
        }
    }
}

bool CRecipientMailingListsDlg::ShowModal()
{
    if (!initialised_) {
        // Set before the event is raised, so showing the same dialog again keeps its contents and
        // does not fill it twice.
        initialised_ = true;
        initialised();
    }
    return exec() == QDialog::Accepted;
}

// Closes the dialog with the accepted result, which makes ShowModal return true. The flag lets an
// accept() that arrives during the closing pass straight through and not raise `ok` again.
void CRecipientMailingListsDlg::Accept()
{
    accepting_ = true;
    QDialog::accept();
    accepting_ = false;
}

void CRecipientMailingListsDlg::accept()
{
    if (accepting_)
        QDialog::accept();
    else
        ok();
}

void CRecipientMailingListsDlg::ShowNoSelectionError()
{
    ShowValidationError(kListId, "Select at least one item.", true);
}

void CRecipientMailingListsDlg::HideFilters()
{
    filtersCaption_->hide();
    for (int row = 0; row < kRecipientFilterRows; ++row) {
        fields_[row]->hide();
        operators_[row]->hide();
        values_[row]->hide();
    }
    // Takes back the height the hidden rows used; the width stays.
    resize(width(), kShortHeight);
}
