/*
 * Shows the mailing lists through one model in two stacked views that share a selection, and
 * carries out the commands on the selected rows. Rows are places in the view, while records in
 * lists_ have indexes of their own, so each command translates through the model's RecordIndex.
 * New and cloned lists take one path: the record is made with ready at 0, the sheet opens, and
 * KeepNewList either adds the row and sets ready to 1 or deletes the record. Deletions run on a
 * worker thread under the lists' mutex while the GUI thread goes on handling events.
 */
#include "gui/CMailListView.h"

#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CMailingList.h"
#include "utility/process/WaitProgress.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QStackedLayout>
#include <QTreeView>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

// The default of an icon coordinate, read back when none was stored.
constexpr int kNotSaved = -32000;
// Written for auto-arrange on; when read, any value but 0 counts as on.
constexpr int kAutoArrangeOn = 256;

// Makes the key of one row's coordinate: "IconX" and row 3 give "IconX3". The descriptor is given
// a pointer into name, so the caller must keep that string alive and unchanged while using it.
SettingDescriptor IconKey(const char* prefix, int row, std::string& name)
{
    name = prefix + std::to_string(row);
    return SettingDescriptor{"Layout", name.c_str(), "", kNotSaved, false};
}

// A list view whose icons can be put where the saved layout had them.
class PlaceableListView : public QListView {
public:
    using QListView::QListView;
    using QListView::setPositionForIndex;
};

// Pumps the GUI's events while a worker runs, so its posted row removals arrive.
void WaitPumping(WaitableThread& worker)
{
    worker.Wait([] { QCoreApplication::processEvents(); }, std::chrono::milliseconds(50));
    // Removals posted between the last pump and the worker's end are still queued; this delivers
    // them before the caller goes on.
    QCoreApplication::processEvents();
}

} // namespace

CMailListView::CMailListView(DataLayer::CMailingLists& lists, std::shared_ptr<IListSheets> sheets,
                             QWidget* parent)
    : QWidget(parent), lists_(lists), sheets_(std::move(sheets)),
      model_(new MailingListModel(lists, this)), stack_(new QStackedLayout(this)),
      iconView_(new PlaceableListView(this)), detailsView_(new QTreeView(this))
{
    setObjectName("mailListView");
    iconView_->setObjectName("listIconView");
    detailsView_->setObjectName("listDetailsView");
    iconView_->setModel(model_);
    detailsView_->setModel(model_);
    // Possible only because both views already have the same model. A selection made in one view
    // then holds after switching to the other.
    detailsView_->setSelectionModel(iconView_->selectionModel());
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(iconView_),
                                    static_cast<QAbstractItemView*>(detailsView_)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Selecting whole rows matters to SelectedRows: Qt's selectedRows() reports a row only
        // when all its columns are selected.
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    detailsView_->setRootIsDecorated(false);
    detailsView_->setSortingEnabled(false);
    stack_->addWidget(iconView_);
    stack_->addWidget(detailsView_);
    model_->Reload();
    model_->SetSort(MailingListModel::SortKey(GetSettingInt(Settings::Layout::SortBy)),
                    GetSettingInt(Settings::Layout::SortAsc) != 0);
    SetViewMode(LargeIcons);
}

QItemSelectionModel* CMailListView::Selection() const
{
    return iconView_->selectionModel();
}

std::vector<int> CMailListView::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : Selection()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Details only switches the stack and leaves the icon view's settings alone. The other three modes
// share the icon view: LargeIcons has 32-pixel icons, SmallIcons and ListMode have 16-pixel ones.
void CMailListView::SetViewMode(ViewMode mode)
{
    mode_ = mode;
    if (mode == Details) {
        stack_->setCurrentWidget(detailsView_);
        return;
    }
    const bool icons = mode == LargeIcons || mode == SmallIcons;
    iconView_->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
    const int side = mode == LargeIcons ? 32 : 16;
    iconView_->setIconSize(QSize(side, side));
    // Icons can be moved freely only in the two icon modes with auto-arrange off.
    iconView_->setMovement(icons && !autoArrange_ ? QListView::Free : QListView::Static);
    // Has to follow setMovement, which itself turns dragging off for Static.
    iconView_->setDragEnabled(icons);
    stack_->setCurrentWidget(iconView_);
}

// Ignored in Details and ListMode, where icons have no free places. Setting the current mode again
// applies the new movement.
void CMailListView::SetAutoArrange(bool on)
{
    if (mode_ == Details || mode_ == ListMode)
        return;
    autoArrange_ = on;
    SetViewMode(mode_);
}

void CMailListView::SortBy(MailingListModel::SortKey key, bool on)
{
    model_->SetSort(on ? key : MailingListModel::SortNone, true);
}

void CMailListView::SelectRow(int row)
{
    Selection()->clearSelection();
    const QModelIndex index = model_->index(row, 0);
    Selection()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current index without touching the selection just made.
    Selection()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    iconView_->scrollTo(index);
}

// Without a sheet provider the answer is false, the same as a cancelled sheet, so a new list is
// then undone.
bool CMailListView::ShowSheet(int recordIndex, bool isNew)
{
    return sheets_ && sheets_->EditList(recordIndex, 0, isNew, window());
}

// The model is given the record only after the sheet is confirmed, so a cancelled one has no row
// to take away again.
void CMailListView::KeepNewList(int recordIndex)
{
    if (!ShowSheet(recordIndex, true)) {
        UndoCreation(recordIndex);
        return;
    }
    SelectRow(model_->InsertRecord(recordIndex));
    lists_.GetAt(recordIndex).SetIntField(DataLayer::ListColumn::ready, 1);
}

void CMailListView::NewList(int kind)
{
    const int recordIndex = DataLayer::CreateMailingList(lists_, kind);
    if (recordIndex < 0)
        return;
    lists_.GetAt(recordIndex).SetIntField(DataLayer::ListColumn::ready, 0);
    KeepNewList(recordIndex);
}

// A cancelled sheet leaves both the ready field and the shown row as they were.
void CMailListView::EditSelected()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    const int recordIndex = model_->RecordIndex(rows.front());
    if (!ShowSheet(recordIndex, false))
        return;
    lists_.GetAt(recordIndex).SetIntField(DataLayer::ListColumn::ready, 1);
    model_->UpdateRow(rows.front());
}

void CMailListView::CloneSelected()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    // For an autoresponder the answer makes no difference, as copyMembers below shows.
    const bool withMembers =
        ShowMessageWithContent(window(), "Clone with subscribers?",
                               "Do you want the copy of the mailing list to contain all "
                               "subscriber entries?",
                               MB_ICONQUESTION | MB_YESNO) == IDYES;
    CWaitProgress progress;
    progress.Begin("Cloning...", window(), 0, WaitBarEveryStep);
    const DataLayer::CMailingList source = lists_.GetAt(model_->RecordIndex(rows.front()));
    const int recordIndex = lists_.Append(true);
    DataLayer::CMailingList copy = lists_.GetAt(recordIndex);
    // An autoresponder's members are its history of senders: a copy always keeps them.
    const bool copyMembers = withMembers || source.IsAutoresponder();
    copy.CopyFrom(
        source, [&progress] { progress.Step(); }, copyMembers);
    // Set after CopyFrom, so that a value copied from the source cannot stand.
    copy.SetIntField(DataLayer::ListColumn::ready, 0);
    // Ended before the sheet opens, so that the progress does not stay up over it.
    progress.End();
    KeepNewList(recordIndex);
}

void CMailListView::UndoCreation(int recordIndex)
{
    CWaitProgress progress;
    progress.Begin("Undoing changes", window(), 0, WaitBarEveryStep);
    // The lambda uses this object, which is sound because WaitPumping returns only after the
    // worker is done.
    WaitableThread worker([this, recordIndex] {
        std::lock_guard lock(lists_.GetMutex());
        lists_.GetAt(recordIndex).Delete([] {});
    });
    WaitPumping(worker);
    progress.End();
}

void CMailListView::DeleteSelected()
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (ShowMessage(window(), "Delete the selection?", MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    CWaitProgress progress;
    progress.Begin("Deleting one or more autoresponders/mailing lists", window(), 0,
                   WaitBarEveryStep);
    std::vector<int> records;
    // Rows 1, 4 and 6 become 6, 4, 1: with row 6 gone, 4 and 1 are still where they were.
    std::sort(rows.rbegin(), rows.rend());
    // Looked up before the worker starts, while the row numbers still hold. Entry i of both
    // vectors means the same list.
    for (int row : rows)
        records.push_back(model_->RecordIndex(row));
    // Highest row first, so that the rows still to be removed keep their numbers. The worker
    // touches records only; each row goes by a call posted to the GUI thread.
    WaitableThread worker([this, rows, records] {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            {
                // Locked for one record at a time, so other users of the lists get a turn between
                // deletions, and released before the row removal is posted.
                std::lock_guard lock(lists_.GetMutex());
                DataLayer::CMailingList list = lists_.GetAt(records[i]);
                // A record already deleted is skipped, but its row is still removed.
                if (!list.IsDeleted())
                    list.Delete([] {});
            }
            // The model pointer and the row are captured by value because the call runs later,
            // when the loop has moved on.
            QMetaObject::invokeMethod(
                model_, [model = model_, row = rows[i]] { model->RemoveRow(row); },
                Qt::QueuedConnection);
        }
    });
    WaitPumping(worker);
    progress.End();
}

// Auto-arrange is read first because SetViewMode derives the icon movement from it. Icons are
// placed in an icon mode, and only then is the saved mode set. The clamp keeps the number within
// ViewMode: a stored 7 gives 3, ListMode, and -1 gives 0, LargeIcons.
void CMailListView::RestoreLayout()
{
    autoArrange_ = GetSettingInt(Settings::Layout::AutoArrange) != 0;
    SetViewMode(LargeIcons);
    RestoreIconPositions();
    SetViewMode(ViewMode(std::clamp(GetSettingInt(Settings::Layout::View), 0, 3)));
}

// Places belong to row numbers, not to lists: row 3 takes IconX3 and IconY3 whichever list is
// there. The first row lacking either coordinate ends the loop.
void CMailListView::RestoreIconPositions()
{
    std::string xName, yName;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const int x = GetSettingInt(IconKey("IconX", row, xName));
        const int y = GetSettingInt(IconKey("IconY", row, yName));
        if (x == kNotSaved || y == kNotSaved) {
            // The rest are laid out from the top in the view's own order.
            iconView_->doItemsLayout();
            return;
        }
        static_cast<PlaceableListView*>(iconView_)->setPositionForIndex(QPoint(x, y),
                                                                        model_->index(row, 0));
    }
}

void CMailListView::SaveLayout()
{
    // With saving off nothing is written, and the values stored earlier stay.
    if (!GetSettingInt(Settings::General::SaveLayout))
        return;
    std::string xName, yName;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QRect place = iconView_->visualRect(model_->index(row, 0));
        SetSettingInt(place.x(), IconKey("IconX", row, xName));
        SetSettingInt(place.y(), IconKey("IconY", row, yName));
    }
    SetSettingInt(autoArrange_ ? kAutoArrangeOn : 0, Settings::Layout::AutoArrange);
    SetSettingInt(int(mode_), Settings::Layout::View);
    // The sort key and direction are read back by the constructor, not by RestoreLayout.
    SetSettingInt(int(model_->GetSortKey()), Settings::Layout::SortBy);
    SetSettingInt(model_->IsAscending() ? 1 : 0, Settings::Layout::SortAsc);
}
