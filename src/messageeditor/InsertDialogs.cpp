/*
 * Two modal dialogs that share one catalogue of data fields. The field dialog lists the names and,
 * on Insert, stores the chosen field's insert text before closing. The link dialog edits a target
 * and opens the field dialog on top of itself to put such a text into its box. Callers read the
 * result after exec reports acceptance.
 */
#include "messageeditor/InsertDialogs.h"

#include "controls/DialogHelp.h"
#include "controls/PlainText.h"
#include "engine/DataFieldsEnumerator.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The template ids of the windows here, which name their help topics.
constexpr int kInsertDataFieldDialogId = 328;
constexpr int kInsertLinkDialogId = 382;

// A null catalogue is allowed: the list stays empty, so Insert stays disabled and the user can
// only cancel.
CInsertDataFieldDialog::CInsertDataFieldDialog(std::shared_ptr<CDataFieldsEnumerator> fields,
                                               QWidget* parent)
    : QDialog(parent), fields_(std::move(fields))
{
    setObjectName("insertDataFieldDialog");
    SetDialogHelp(this, kInsertDataFieldDialogId);
    setWindowTitle("Insert Data Field");
    list_ = new QListWidget(this);
    list_->setObjectName("fields");
    description_ = new QLabel("Recipient's first name.", this);
    description_->setObjectName("description");
    description_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(this);
    insert_ = buttons->addButton("Insert", QDialogButtonBox::AcceptRole);
    insert_->setObjectName("insert");
    insert_->setEnabled(false);
    insert_->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("cancel");
    auto* caption = new QLabel("&Fields:", this);
    caption->setBuddy(list_);

    if (fields_) {
        // Names are added in catalogue order, so a row number is also the index for GetDescription
        // and GetInsertText. Sorting the list would break this.
        for (std::size_t i = 0; i < fields_->GetCount(); ++i)
            list_->addItem(QString::fromStdString(fields_->GetName(i)));
    }
    // Done before the connections, so clearing the current row does not call OnSelectionChanged.
    list_->setCurrentRow(-1);
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { Insert(); });
    connect(insert_, &QPushButton::clicked, this, [this] { Insert(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(list_, 1);
    layout->addWidget(description_);
    layout->addWidget(buttons);
}

void CInsertDataFieldDialog::OnSelectionChanged()
{
    // Qt keeps the current row apart from the selection, and a row can be current without being
    // selected; without a selection the row counts as -1.
    const int row = list_->selectedItems().isEmpty() ? -1 : list_->currentRow();
    insert_->setEnabled(row >= 0);
    // When the selection is cleared, the last description stays in place.
    if (row >= 0)
        description_->setText(QString::fromStdString(fields_->GetDescription(row)));
}

void CInsertDataFieldDialog::Insert()
{
    // A double click comes here without passing the Insert button, so its disabled state is no
    // protection and the selection is checked again.
    if (list_->selectedItems().isEmpty() || list_->currentRow() < 0)
        return;
    // Stored before accept, which ends exec and lets the caller read it. After a cancel the text
    // is still empty.
    insertText_ = fields_->GetInsertText(list_->currentRow());
    accept();
}

CInsertLinkDialog::CInsertLinkDialog(const std::string& url,
                                     std::shared_ptr<CDataFieldsEnumerator> fields,
                                     QWidget* parent)
    : QDialog(parent), fields_(std::move(fields))
{
    setObjectName("hyperlinkDialog");
    SetDialogHelp(this, kInsertLinkDialogId);
    setWindowTitle("Hyperlink");
    url_ = new QLineEdit(this);
    url_->setObjectName("url");
    // The box is filled with ShowStoredText and read back with EditedText in GetUrl; a change to
    // one has to be matched in the other.
    ShowStoredText(*url_, url);
    auto* caption = new QLabel("&URL:", this);
    caption->setBuddy(url_);
    auto* field = new QPushButton("$( )", this);
    field->setObjectName("insertField");
    field->setToolTip("Insert a data field");
    // Buttons in a dialog are auto-default in Qt; without this, Enter could open the field list
    // instead of confirming the link.
    field->setAutoDefault(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(field, &QPushButton::clicked, this, [this] { InsertField(); });

    auto* row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(url_, 1);
    row->addWidget(field);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

std::string CInsertLinkDialog::GetUrl() const
{
    return EditedText(*url_);
}

// The field replaces the box's selection, or goes in at the caret.
void CInsertLinkDialog::InsertField()
{
    // The dialog lives on the stack, so its text has to be taken before this method returns.
    CInsertDataFieldDialog dialog(fields_, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // With "id=" in the box and the caret at its end, a field whose insert text is "$(NAME)" gives
    // "id=$(NAME)".
    url_->insert(QString::fromStdString(dialog.GetInsertText()));
    // The click moved the focus to the button; this returns it to the box so that typing can go
    // on.
    url_->setFocus();
}
