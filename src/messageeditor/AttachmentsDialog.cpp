/*
 * Edits a message's attachments in place: adding or deleting changes the message at once, so
 * closing the dialog has nothing left to commit or undo. Row i of the list stands for attachment i
 * of the message, and the add and delete paths change both sides together to keep that true. The
 * reload choice is stored as a header of the message, where the constructor finds it again.
 */
#include "messageeditor/AttachmentsDialog.h"

#include "controls/DialogHelp.h"
#include "messageeditor/FileChooser.h"
#include "mime/Message.h"
#include "mime/MimeEntity.h"
#include "utility/runtime/MessageBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// The dialog's template id, which names its help topic.
constexpr int kAttachmentsDialogId = 293;

CAttachmentsDialog::CAttachmentsDialog(CMessage& message, QWidget* parent)
    : QDialog(parent), message_(message)
{
    setObjectName("attachmentsDialog");
    setWindowTitle("Attachments");
    list_ = new QListWidget(this);
    list_->setObjectName("attachments");
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* add = new QPushButton("A&dd...", this);
    add->setObjectName("add");
    delete_ = new QPushButton("Dele&te", this);
    delete_->setObjectName("delete");
    delete_->setEnabled(false);
    reload_ = new QCheckBox("&Reload attachments before sending", this);
    reload_->setObjectName("reload");
    auto* close = new QPushButton("Close", this);
    close->setObjectName("close");
    // Enter closes the dialog; without auto-default, a focused Add or Delete button does not take
    // Enter over.
    close->setDefault(true);
    for (QPushButton* button : {add, delete_})
        button->setAutoDefault(false);

    for (std::size_t i = 0; i < message_.GetAttachmentCount(); ++i)
        list_->addItem(QString::fromStdString(message_.GetAttachmentFileName(i)));
    // A header with any text counts as on, not just the "Yes" written here.
    reload_->setChecked(!message_.GetHeader(kUpdateAttachmentsHeader).empty());

    connect(list_, &QListWidget::itemSelectionChanged, this,
            [this] { delete_->setEnabled(!list_->selectedItems().isEmpty()); });
    connect(add, &QPushButton::clicked, this, [this] { AddFile(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    // Only a click by the user emits clicked, so setting the box from code never rewrites the
    // header.
    connect(reload_, &QCheckBox::clicked, this, [this](bool checked) { OnReloadClicked(checked); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(list_, 1);
    top->addLayout(buttons);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(reload_, 1);
    bottom->addWidget(close);
    bottom->addWidget(MakeHelpButton(this, kAttachmentsDialogId));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
}

void CAttachmentsDialog::OnReloadClicked(bool checked)
{
    // Unchecking writes an empty value, which the constructor reads as off.
    message_.SetHeader(kUpdateAttachmentsHeader, checked ? "Yes" : "");
}

// Only a regular file the user picked gets its path written, so the reload before sending
// reads nothing but files chosen here.
void CAttachmentsDialog::AddFile()
{
    const std::filesystem::path file = ChooseFile(this, FileChoice::Attachment);
    if (file.empty() || !std::filesystem::is_regular_file(file))
        return;
    // The count before adding is the index the new attachment will get.
    const std::size_t index = message_.GetAttachmentCount();
    // The absolute path keeps its meaning if the working directory changes before the file is read
    // again.
    const std::filesystem::path full = std::filesystem::absolute(file);
    message_.AddAttachment(full);
    // If the count has not grown, nothing was added, and a row would have no attachment behind it.
    if (index >= message_.GetAttachmentCount())
        return;
    const CMessage::EntityPtr part = message_.GetAttachment(index);
    if (IsAttachmentPart(*part))
        part->SetHeaderValue(kAttachmentPathHeader, full.string());
    list_->addItem(QString::fromStdString(message_.GetAttachmentFileName(index)));
}

void CAttachmentsDialog::DeleteSelected()
{
    // Rows are collected before anything is removed, because the loop below deletes the items
    // themselves.
    std::vector<int> rows;
    for (const QListWidgetItem* item : list_->selectedItems())
        rows.push_back(list_->row(item));
    if (rows.empty())
        return;
    // A single attachment goes without a question; for several, No is the default button.
    if (rows.size() > 1 &&
        ShowMessageWithContent(this, "Delete attachments?",
                               "Are you sure you want to remove the selected attachments from "
                               "the message?",
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // From the highest down, so the lower indexes stay valid.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
        message_.RemoveAttachment(static_cast<std::size_t>(row));
        // takeItem hands the item over to the caller, so it must be deleted here.
        delete list_->takeItem(row);
    }
    if (list_->count() == 0)
        return;
    // The row now standing after the last removed one, else the one before the first removed.
    const int lowest = rows.back();
    // Removing rows 1 and 3 of five gives 3 + 1 - 2 = 2, where old row 4 now stands. Removing rows
    // 3 and 4 gives 3, past the three rows left, so the focus goes to row 2.
    const int removedAfter = rows.front() + 1 - static_cast<int>(rows.size());
    const int focus = removedAfter < list_->count() ? removedAfter : std::max(lowest - 1, 0);
    // NoUpdate moves the current row without selecting it, so pressing Delete again removes
    // nothing until the user selects something.
    list_->setCurrentRow(focus, QItemSelectionModel::NoUpdate);
    list_->setFocus();
}
