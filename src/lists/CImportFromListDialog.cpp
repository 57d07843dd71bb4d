/*
 * Offers the mailing lists that can serve as an import source as a sorted list of check boxes. The
 * constructor stores each candidate's index in the lists object with its item, and OnOk collects
 * the indexes of the ticked items. The result therefore refers to the lists object as it was when
 * the dialog was built; adding or removing lists in between could make the indexes point
 * elsewhere.
 */
#include "lists/CImportFromListDialog.h"

#include "controls/DialogHelp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog's template id, which names its help topic.
constexpr int kImportFromListDialogId = 154;

CImportFromListDialog::CImportFromListDialog(const DataLayer::CMailingList& list,
                                             DataLayer::CMailingLists& lists, QWidget* parent)
    : QDialog(parent)
{
    setObjectName("importFromListDialog");
    setWindowTitle("Data Source");
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel("Please select one or more mailing lists to import data from.", this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    lists_ = new QListWidget(this);
    lists_->setObjectName("lists");
    for (int index = 0; index < lists.GetCount(); ++index) {
        DataLayer::CMailingList candidate = lists.GetAt(index);
        if (candidate.IsDeleted() || candidate.GetId() == list.GetId() || !candidate.HasMembers())
            continue;
        auto* item = new QListWidgetItem(QString::fromStdString(candidate.GetName()), lists_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // Rows no longer match store indexes once lists are skipped and sorted, so each item
        // carries its own. With "News" at 0 and "Alpha" at 1, Alpha is shown first, and ticking
        // both returns 1, 0.
        item->setData(Qt::UserRole, index);
    }
    lists_->sortItems();
    // Lets a double click on the row toggle the tick, not just a click on the small box.
    connect(lists_, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    layout->addWidget(lists_, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(MakeHelpButton(this, kImportFromListDialogId));
    buttons->addStretch();
    layout->addLayout(buttons);
}

void CImportFromListDialog::OnOk()
{
    // Starts from nothing, so the result holds just the ticks present now. With no tick the dialog
    // still closes, and the selection is empty.
    selected_.clear();
    for (int row = 0; row < lists_->count(); ++row) {
        QListWidgetItem* item = lists_->item(row);
        if (item->checkState() == Qt::Checked)
            selected_.push_back(item->data(Qt::UserRole).toInt());
    }
    accept();
}
