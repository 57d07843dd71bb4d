/*
 * Turns clicks, double clicks and edit keys on the page into changes to editor_, and shows its
 * entries through a model that keeps no rows of its own. A row number in the list is the
 * presenter's index, so selected rows go unchanged to GetAt, Modify and DeleteMany. After a change
 * the handler has to tell the model: Recount where the number of rows may differ, RowChanged where
 * one text does. The handlers call EnsureBuilt first because the list they work on is null until
 * BuildPage has run.
 */
#include "gui/BlockedAddressPage.h"

#include "controls/ListKeys.h"
#include "controls/ReportCtrl.h"
#include "controls/Separator.h"
#include "gui/TextFieldDialogs.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/MessageBox.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

QPushButton* NamedButton(const char* text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// The progress of a bulk edit over the sheet, only for batches of the threshold's size and more.
class BulkProgress {
public:
    BulkProgress(const char* text, QWidget* owner, std::size_t count)
    {
        if (count > static_cast<std::size_t>(kBulkProgressThreshold))
            progress_.Begin(text, owner, static_cast<int>(count), WaitBarEveryStep);
    }
    // Gives the batch a callback, or an empty function when no progress is running. The callback
    // holds this object's address, so the object must outlive the batch call it is passed to.
    std::function<void()> Stepper()
    {
        if (!progress_.IsActive())
            return {};
        return [this] { progress_.Step(); };
    }

private:
    CWaitProgress progress_;
};

} // namespace

// The rows as the presenter numbers them, read only when the list shows them.
class CBlockedProp::Model : public QAbstractListModel {
public:
    Model(BlockedAddressEditor& editor, QObject* parent)
        : QAbstractListModel(parent), editor_(editor)
    {
    }
    int rowCount(const QModelIndex& parent) const override
    {
        // A flat list: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : editor_.GetCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // An entry that cannot be read becomes a placeholder text, because an exception must not
        // travel through Qt's view code.
        try {
            return QString::fromStdString(editor_.GetAt(index.row()));
        } catch (const std::exception&) {
            return QStringLiteral("** DELETED **");
        }
    }
    // After the count or any rows changed.
    void Reset()
    {
        // Nothing stands between the two calls because the data lives in the presenter. The view
        // drops its selection and asks for the count again.
        beginResetModel();
        endResetModel();
    }
    void RowChanged(int row) { Q_EMIT dataChanged(index(row), index(row)); }

private:
    BlockedAddressEditor& editor_;
};

CBlockedProp::CBlockedProp(DataLayer::BlockedAddressMapper& store,
                           std::shared_ptr<IListEntryDialogs> entryDialogs, QWidget* parent)
    : CPropertyPageExt("&Blocked Addresses", parent), editor_(store),
      entryDialogs_(std::move(entryDialogs))
{
    setObjectName("blockedAddresses");
}

CBlockedProp::~CBlockedProp() = default;

void CBlockedProp::BuildPage()
{
    model_ = new Model(editor_, this);
    list_ = new CListCtrlEx(this);
    list_->setObjectName("list");
    list_->setModel(model_);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setUniformItemSizes(true); // rows are measured once, not read one by one
    list_->installEventFilter(this);
    add_ = NamedButton("A&dd...", "add", this);
    delete_ = NamedButton("Dele&te", "delete", this);
    edit_ = NamedButton("&Edit...", "edit", this);
    add_->setEnabled(entryDialogs_ != nullptr);
    SetControlId(1288, list_);
    SetControlId(1033, add_);
    SetControlId(1032, delete_);
    SetControlId(1023, edit_);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add_, delete_, edit_})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new CStaticSeparator("Blocked addresses", this));
    layout->addWidget(new QLabel("Click \"Add\" to create a new entry, \"Delete\" or \"Edit\" to "
                                 "remove or change an existing one.",
                                 this));
    layout->addWidget(list_);
    layout->addLayout(buttons);

    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(edit_, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(list_, &QAbstractItemView::doubleClicked, this, [this] { OnEdit(); });
    // Connected after setModel, which gives the list the selection model used here.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateButtons(); });
    // A reset clears the selection without selectionChanged, so the buttons need this signal too.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { UpdateButtons(); });
    UpdateButtons();
}

bool CBlockedProp::Verify(const std::string&, std::string&)
{
    return true;
}

std::vector<int> CBlockedProp::SelectedRows() const
{
    // Ascending, in whatever order the control reports the selection.
    std::vector<int> rows = list_->GetSelectedRowIndexes();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CBlockedProp::UpdateButtons()
{
    // Edit works on exactly one row, Delete on one or more.
    const std::size_t selected = list_->GetSelectedRowIndexes().size();
    edit_->setEnabled(selected == 1);
    delete_->setEnabled(selected >= 1);
}

void CBlockedProp::Recount()
{
    model_->Reset();
    list_->setFocus();
}

void CBlockedProp::OnAdd()
{
    EnsureBuilt();
    std::vector<std::string> entries;
    if (!entryDialogs_ ||
        !entryDialogs_->RunListEntryDialog(kEmailAddressesEntryDialogId, this,
                                           kAddressEntrySeparators, *this, entries))
        return;
    BulkProgress progress("Adding...", window(), entries.size());
    // Painting stays off until Recount has reset the model. Otherwise a repaint in mid-batch could
    // ask for rows by the old count.
    list_->setUpdatesEnabled(false);
    editor_.AddNew(entries, progress.Stepper());
    Recount();
    list_->setUpdatesEnabled(true);
}

void CBlockedProp::OnEdit()
{
    EnsureBuilt();
    const std::vector<int> rows = SelectedRows();
    // Double clicks and keys come here whatever the state of the Edit button, so the selection is
    // checked again.
    if (rows.size() != 1)
        return;
    const int index = rows.front();
    CEmailAddressDialog dialog(editor_.GetAt(index), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const std::string address = dialog.Address();
    // The row's own index goes along so that the entry being edited need not count as its own
    // duplicate.
    if (editor_.IsUsedElsewhere(address, index)) {
        ShowMessageWithContent(window(), "No such address.",
                               "The email address is already on the list.", MB_ICONERROR);
        return;
    }
    editor_.Modify(index, address);
    // The count is the same, so one row is refreshed; a reset would lose the selection.
    model_->RowChanged(index);
}

void CBlockedProp::OnDelete()
{
    EnsureBuilt();
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    BulkProgress progress("Deleting...", window(), rows.size());
    list_->setUpdatesEnabled(false);
    // All rows go in one call, since deleting them singly would shift the numbers of the later
    // ones.
    editor_.DeleteMany(rows, progress.Stepper());
    Recount();
    list_->setUpdatesEnabled(true);
}

bool CBlockedProp::OnApply()
{
    // Override cursors stack up in Qt, so this one is taken off on both ways out. A failed commit
    // leaves as an exception, not as a false result.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        editor_.Apply();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

bool CBlockedProp::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true for a handled key keeps the list from acting on it as well.
    if (watched == list_ && HandleListEditKeys(event, [this] { OnEdit(); }, [this] { OnDelete(); }))
        return true;
    return CPropertyPageExt::eventFilter(watched, event);
}
