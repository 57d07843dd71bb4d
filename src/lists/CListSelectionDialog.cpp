/*
 * Lets the user tick mailing lists and keeps the result as indexes into the caller's collection.
 * Both constructors turn their argument into selection_ and build the empty window; the rows come
 * later, in Initialize, so that exclusions and the prompt can be set in between. While the dialog
 * is open the ticks live in the rows alone, and accept copies them back to selection_. The
 * collection is held by reference, so it must outlive the dialog, and its indexes must not shift
 * meanwhile.
 */
#include "lists/CListSelectionDialog.h"

#include "controls/DialogHelp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

// The dialog's template id, which names its help topic.
constexpr int kListSelectionDialogId = 389;

namespace {

constexpr int kListSelectionListId = 1056;

} // namespace

CListSelectionDialog::CListSelectionDialog(DataLayer::CMailingLists& lists,
                                           const std::vector<std::string>& guids,
                                           QWidget* parent)
    : CDialogExt(parent), lists_(lists), singleChoice_(false)
{
    SetDialogHelp(this, kListSelectionDialogId);
    // A GUID that matches no list is dropped silently, so the starting selection can be shorter
    // than the argument.
    for (const std::string& guid : guids) {
        const int index = lists_.FindByGuid(guid);
        if (index >= 0)
            selection_.push_back(index);
    }
    Build();
}

CListSelectionDialog::CListSelectionDialog(DataLayer::CMailingLists& lists, int selected,
                                           QWidget* parent)
    : CDialogExt(parent), lists_(lists), singleChoice_(true)
{
    SetDialogHelp(this, kListSelectionDialogId);
    if (selected >= 0)
        selection_.push_back(selected);
    Build();
}

void CListSelectionDialog::Build()
{
    setObjectName("listSelectionDialog");
    setWindowTitle("Mailing Lists");
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel("&Select one or more mailing lists.", this);
    layout->addWidget(label_);
    list_ = new QListWidget(this);
    list_->setObjectName("lists");
    label_->setBuddy(list_);
    SetControlId(kListSelectionListId, list_);
    layout->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("ok");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    SetOkButton(ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(list_, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { OnItemChanged(item); });
}

void CListSelectionDialog::Initialize()
{
    // Rows are filled once: Exclude, ExcludeListsWithoutMembers and SetPrompt have no effect on
    // the window after this point.
    if (initialized_)
        return;
    initialized_ = true;
    if (!prompt_.empty())
        label_->setText(QString::fromStdString(prompt_));
    QSignalBlocker blocker(list_);
    for (int index = 0; index < lists_.GetCount(); ++index) {
        DataLayer::CMailingList list = lists_.GetAt(index);
        if (list.IsDeleted() || excluded_.count(index) ||
            (withoutMembersExcluded_ && !list.HasMembers()))
            continue;
        auto* item = new QListWidgetItem(QString::fromStdString(list.GetName()));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const bool ticked =
            std::find(selection_.begin(), selection_.end(), index) != selection_.end();
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        // The row number says nothing about the list, since rows are inserted at the top and some
        // lists are skipped, so each row carries its index. With lists 0, 1 and 2 where 1 is
        // deleted, row 0 is list 2 and row 1 is list 0.
        item->setData(Qt::UserRole, index);
        list_->insertItem(0, item);
    }
}

int CListSelectionDialog::exec()
{
    Initialize();
    return CDialogExt::exec();
}

// In the one-list form a tick clears every other.
void CListSelectionDialog::OnItemChanged(QListWidgetItem* item)
{
    if (!singleChoice_ || item->checkState() != Qt::Checked)
        return;
    // Unticking the other rows would otherwise call this handler again for each one changed.
    QSignalBlocker blocker(list_);
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row) != item)
            list_->item(row)->setCheckState(Qt::Unchecked);
    }
}

// Returns list indexes in row order, so the highest index comes first and is what
// GetFirstSelection reports after OK.
std::vector<int> CListSelectionDialog::TickedIndexes() const
{
    std::vector<int> ticked;
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->checkState() == Qt::Checked)
            ticked.push_back(list_->item(row)->data(Qt::UserRole).toInt());
    }
    return ticked;
}

void CListSelectionDialog::Validate(int& id, std::string& message)
{
    // With a tick present, id and message stay untouched; otherwise they name the list control and
    // the text to show.
    if (!TickedIndexes().empty())
        return;
    id = kListSelectionListId;
    message = singleChoice_ ? "Please select a mailing list."
                            : "Please select at least one mailing list.";
}

void CListSelectionDialog::accept()
{
    // The only place the ticks reach selection_. After Cancel the getters still return the
    // starting selection, including lists that were excluded from the rows.
    selection_ = TickedIndexes();
    CDialogExt::accept();
}

std::vector<std::string> CListSelectionDialog::GetSelectedGuids() const
{
    std::vector<std::string> guids;
    for (int index : selection_) {
        DataLayer::CMailingList list = lists_.GetAt(index);
        // The selection may hold a deleted list, because the starting indexes are not checked for
        // that.
        if (!list.IsDeleted())
            guids.push_back(list.GetGuid());
    }
    return guids;
}
