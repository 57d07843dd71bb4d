/*
 * Keeps two Qt views on one model and one selection, so a change of view mode loses neither rows
 * nor selection. Commands act on model rows, translate them to record indexes and then work on the
 * stored lists. A new or cloned record is created first, marked not ready, and gets its row only
 * when the sheet is confirmed; otherwise it is deleted again. Slow deletions run on a worker while
 * the GUI thread keeps handling events, and rows leave the model only on the GUI thread. Sort
 * order is read back by Reload, the rest of the layout by RestoreLayout.
 */
#include "gui/mainframe/CMailListView.h"

#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CMailingList.h"
#include "utility/process/WaitProgress.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/MessageBox.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include "gui/mainframe/MainFrameCommands.h"
#include "gui/mainframe/NewItems.h"

#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QStackedLayout>
#include <QTreeView>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace {

// Default of the icon settings, so a position that was never written reads back as this value and
// RestoreIconPositions can tell it from a real coordinate.
constexpr int kIconPositionNotSaved = -32000;
// The value written for "on"; RestoreLayout takes any nonzero value as on.
constexpr int kAutoArrangeOn = 256;

// Positions are kept per row number, not per list: row 3 uses "IconX3" and "IconY3". The
// descriptor points into `name`, so the caller's string must stay alive and unchanged while the
// descriptor is in use; x and y therefore get a string each.
SettingDescriptor IconKey(const char* prefix, int row, std::string& name)
{
    name = prefix + std::to_string(row);
    return SettingDescriptor{"Layout", name.c_str(), "", kIconPositionNotSaved, false};
}

// Column 1 gives "ColumnWidth1". The default of -2 is negative, which no real width is, and makes
// RestoreLayout fit the column to its contents. `name` must outlive the descriptor, as in IconKey.
SettingDescriptor ColumnKey(int column, std::string& name)
{
    name = "ColumnWidth" + std::to_string(column);
    return SettingDescriptor{"Layout", name.c_str(), "", -2, false};
}

// The text of an empty view, centred 10 pixels below the top of the list's area.
void PaintEmptyListText(QAbstractItemView& view)
{
    if (view.model() && view.model()->rowCount() > 0)
        return;
    // Qt allows painting on the viewport only during its paint event, so this may be called only
    // from a paintEvent, and after the base class has finished, or the base class would draw over
    // the text.
    QPainter painter(view.viewport());
    painter.fillRect(view.viewport()->rect(), Qt::white);
    painter.setPen(view.palette().color(QPalette::WindowText));
    painter.drawText(view.viewport()->rect().adjusted(4, 10, -4, 0),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, kEmptyListText);
}

// A list view whose icons can be put where the saved layout had them; a drop of an icon moved
// by the user is announced.
class PlaceableListView : public QListView {
public:
    using QListView::QListView;
    using QListView::setPositionForIndex;
    // Called for a drop the view receives, after the base class has handled it.
    std::function<void()> onDropped;
    // Runs once, at the next paint: the view has laid its icons out by then, so that placing
    // them sticks.
    std::function<void()> beforeNextPaint;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The member is emptied before the call, so a paint set off by the callback cannot run it
        // a second time, and the callback may set a new one for a later paint.
        if (auto run = std::exchange(beforeNextPaint, nullptr))
            run();
        QListView::paintEvent(event);
        PaintEmptyListText(*this);
    }
    void dropEvent(QDropEvent* event) override
    {
        // The base class moves the icon first; the listener then switches sorting off with the
        // icon already in its new place.
        QListView::dropEvent(event);
        if (onDropped)
            onDropped();
    }
};

// A tree view that shows the same text as the icon view when the model has no rows.
class DetailsTreeView : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QTreeView::paintEvent(event);
        PaintEmptyListText(*this);
    }
};

// Pumps the GUI's events while a worker runs, so its posted row removals arrive.
void WaitPumping(WaitableThread& worker)
{
    worker.Wait([] { QCoreApplication::processEvents(); }, std::chrono::milliseconds(50));
    // Row removals posted just before the worker ended may still be queued after the last pump.
    // This call runs them, so the model is up to date when the caller goes on.
    QCoreApplication::processEvents();
}

// On a worker. The members go first, outside the hold of the lists: removing thousands of rows
// from the members file takes a tenth of a second and more, and every window that shows a list
// waits for that hold (the list view paints its names under it). Delete then removes the rest,
// and any member added meanwhile.
void DeleteListRecord(DataLayer::CMailingLists& lists, int record)
{
    // An optional, so that the collection can be fetched under the lock and still be used after
    // the lock is released.
    std::optional<MemberDaemon::MemberRecordCollection> members;
    {
        std::lock_guard lock(lists.GetMutex());
        const DataLayer::CMailingList list = lists.GetAt(record);
        if (list.IsDeleted())
            return;
        members = list.GetMembers();
    }
    members->DeleteAll();
    std::lock_guard lock(lists.GetMutex());
    // The lock was released in between, so the record is fetched again and checked again: someone
    // else may have deleted it meanwhile.
    DataLayer::CMailingList list = lists.GetAt(record);
    if (!list.IsDeleted())
        list.Delete([] {});
}

} // namespace

CMailListView::CMailListView(DataLayer::CMailingLists& lists, std::shared_ptr<IListSheets> sheets,
                             QWidget* parent)
    : QWidget(parent), lists_(lists), sheets_(std::move(sheets)),
      model_(new MailingListModel(lists, this)), stack_(new QStackedLayout(this)),
      iconView_(new PlaceableListView(this)), detailsView_(new DetailsTreeView(this))
{
    setObjectName("mailListView");
    iconView_->setObjectName("listIconView");
    detailsView_->setObjectName("listDetailsView");
    iconView_->setModel(model_);
    detailsView_->setModel(model_);
    // Must follow both setModel calls: setModel gives a view a fresh selection model, and Qt
    // accepts a shared one only if it belongs to the same model. From here on Selection() speaks
    // for both views.
    detailsView_->setSelectionModel(iconView_->selectionModel());
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(iconView_),
                                    static_cast<QAbstractItemView*>(detailsView_)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Whole rows are selected in both views, because selectedRows() reports only rows selected
        // in every column.
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
    }
    detailsView_->setRootIsDecorated(false);
    detailsView_->setSortingEnabled(false);
    // A QTreeView's header is not clickable by default and would not emit sectionClicked. Qt's own
    // sorting stays off, since OnHeaderClicked sorts through the model, which both views share.
    detailsView_->header()->setSectionsClickable(true);
    connect(detailsView_->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { OnHeaderClicked(column); });
    // iconView_ is declared as a plain QListView but is created above as a PlaceableListView,
    // which makes this cast and the later ones valid.
    static_cast<PlaceableListView*>(iconView_)->onDropped = [this] { OnIconDropped(); };
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(iconView_),
                                    static_cast<QAbstractItemView*>(detailsView_)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        // For a scroll area the point comes in viewport coordinates, which is what ShowContextMenu
        // maps from.
        connect(view, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& point) { ShowContextMenu(point); });
        connect(view, &QAbstractItemView::doubleClicked, this, [this] {
            if (eventHandler_)
                eventHandler_->OnItemDoubleClicked();
        });
        view->installEventFilter(this);
        // Rows come and go: the empty text shows or goes with them.
        connect(model_, &QAbstractItemModel::rowsInserted, view->viewport(),
                qOverload<>(&QWidget::update));
        connect(model_, &QAbstractItemModel::rowsRemoved, view->viewport(),
                qOverload<>(&QWidget::update));
    }
    stack_->addWidget(iconView_);
    stack_->addWidget(detailsView_);
    // Comes before SetViewMode, whose UpdateMovement reads the sort key that Reload sets.
    Reload();
    SetViewMode(LargeIcons);
}

void CMailListView::Reload()
{
    model_->Reload();
    model_->SetSort(MailingListModel::SortKey(GetSettingInt(Settings::Layout::SortBy)),
                    GetSettingInt(Settings::Layout::SortAsc) != 0);
    Selection()->clearSelection();
    // The first list is where the keys start, as in any list view: Enter opens it at once.
    if (model_->rowCount() > 0)
        Selection()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
}

QItemSelectionModel* CMailListView::Selection() const
{
    return iconView_->selectionModel();
}

std::vector<int> CMailListView::SelectedRows() const
{
    // Qt returns the rows in no promised order; callers rely on ascending order, for instance to
    // put the menu at the topmost selected row.
    std::vector<int> rows;
    for (const QModelIndex& index : Selection()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

std::optional<int> CMailListView::EditedRow() const
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() == 1)
        return rows.front();
    const QModelIndex current = Selection()->currentIndex();
    // Falls back to the current row only when nothing is selected. With two or more rows selected
    // there is no single row to edit, and the result is empty.
    if (rows.empty() && current.isValid())
        return current.row();
    return std::nullopt;
}

void CMailListView::SetViewMode(ViewMode mode)
{
    mode_ = mode;
    // Read before the stack changes, since hiding the focused view moves the focus away.
    // hasFocus() follows the focus proxy, so it is true when the view inside has the focus.
    const bool hadFocus = hasFocus();
    if (mode == Details) {
        stack_->setCurrentWidget(detailsView_);
    } else {
        const bool icons = mode == LargeIcons || mode == SmallIcons;
        iconView_->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
        const int side = mode == LargeIcons ? 32 : 16;
        iconView_->setIconSize(QSize(side, side));
        // setViewMode also switches dragging on or off by itself, so the movement rules have to be
        // applied after it.
        UpdateMovement();
        stack_->setCurrentWidget(iconView_);
    }
    // The focus goes on to the view that shows the rows.
    setFocusProxy(stack_->currentWidget());
    if (hadFocus)
        setFocus();
}

// Icons move where they are dropped while auto-arrange is off or the rows are unsorted; no drag
// starts in the list and details modes.
void CMailListView::UpdateMovement()
{
    const bool icons = mode_ == LargeIcons || mode_ == SmallIcons;
    // Example: sorted by name with auto-arrange on, the icons are fixed; once the sort key is
    // SortNone they can be dragged, even with auto-arrange still on.
    const bool movable = icons && (!autoArrange_ || model_->GetSortKey() == MailingListModel::SortNone);
    iconView_->setMovement(movable ? QListView::Free : QListView::Static);
    iconView_->setDragEnabled(movable);
}

void CMailListView::OnIconDropped()
{
    model_->SetSort(MailingListModel::SortNone, true);
    // Reads the sort key from the model, so it has to come after SetSort.
    UpdateMovement();
}

void CMailListView::OnHeaderClicked(int column)
{
    const MailingListModel::SortKey key =
        column == 0 ? MailingListModel::SortByName : MailingListModel::SortByDescription;
    // Example: a first click on the name column sorts ascending, a second descending; a click on
    // the description column then starts ascending again.
    const bool ascending = model_->GetSortKey() == key ? !model_->IsAscending() : true;
    model_->SetSort(key, ascending);
    UpdateMovement();
}

bool CMailListView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && eventHandler_) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The handler hears of each key pressed in either view. Only the keys listed below stop
        // here, so that the view does not act on them too; arrows, letters and the rest go on to
        // it for navigation. Without a handler no key is held back.
        eventHandler_->OnKeyDown(key);
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_Return ||
            key == Qt::Key_Enter || key == Qt::Key_Menu)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool CMailListView::IsCommandEnabled(int command)
{
    const std::size_t selected = SelectedRows().size();
    switch (command) {
    case MainFrameCommand::New:
        return true;
    case MainFrameCommand::Delete:
        return selected >= 1;
    case MainFrameCommand::Edit:
        // Edit can be enabled with nothing selected, through the current row; Delete and Clone
        // need a real selection.
        return EditedRow().has_value();
    case kCloneCommand:
        return selected == 1;
    default:
        return false;
    }
}

void CMailListView::ExecuteCommand(int command)
{
    // New has no branch here: lists are created through the callbacks handed out by
    // GetNewItemKinds. Other commands are ignored.
    if (command == MainFrameCommand::Delete)
        DeleteSelected();
    else if (command == MainFrameCommand::Edit)
        EditSelected();
    else if (command == kCloneCommand)
        CloneSelected();
}

std::vector<std::shared_ptr<CNewItem>> CMailListView::GetNewItemKinds()
{
    // The callbacks hold a plain pointer to this view, so the items must not be run after the view
    // is gone.
    return {MakeNewSimpleAutoresponder([this] { NewList(DataLayer::kindAutoresponder); }, this),
            MakeNewMailingList([this] { NewList(DataLayer::kindMailingList); }, this)};
}

std::unique_ptr<QMenu> CMailListView::CreateContextMenu()
{
    auto menu = std::make_unique<QMenu>(this);
    // The command number is stored in the action's object name, where the loop at the end reads it
    // back. The sink is looked up when the action is triggered, so it may be set after the menu is
    // made.
    auto add = [this](QMenu* target, int command, const char* text) {
        QAction* action = target->addAction(text);
        action->setObjectName(QString("listCommand%1").arg(command));
        connect(action, &QAction::triggered, this, [this, command] {
            if (commandSink_)
                commandSink_(command);
        });
        return action;
    };
    using namespace MainFrameCommand;
    std::vector<QAction*> popupLevel;
    // Decided by the selection alone: a current row that is not selected still gets the menu
    // without a selection, although IsCommandEnabled would allow Edit for it.
    if (!SelectedRows().empty()) {
        menu->setObjectName("listSelectionMenu");
        popupLevel = {add(menu.get(), Edit, "&Edit"), add(menu.get(), Delete, "Dele&te"),
                      add(menu.get(), kCloneCommand, "&Clone")};
    } else {
        menu->setObjectName("listNoSelectionMenu");
        popupLevel = {add(menu.get(), New, "&New Item\u2026")};
        menu->addSeparator();
        QMenu* view = menu->addMenu("&View");
        add(view, LargeIcons, "Lar&ge Icons");
        add(view, SmallIcons, "&Small Icons");
        add(view, List, "&List");
        add(view, Details, "&Details");
        QMenu* arrange = menu->addMenu("Arrange &Icons");
        add(arrange, SortByName, "by &Name");
        add(arrange, SortByDescription, "by &Description");
        arrange->addSeparator();
        add(arrange, AutoArrange, "&Auto Arrange");
    }
    // "listCommand" has 11 characters, so mid(11) leaves the number: "listCommand32886" gives
    // 32886, the Clone command. A change of the prefix has to change this offset. Only actions
    // that IsCommandEnabled has a case for belong in popupLevel; others would be greyed out by its
    // default.
    for (QAction* action : popupLevel)
        action->setEnabled(IsCommandEnabled(action->objectName().mid(11).toInt()));
    return menu;
}

void CMailListView::ShowContextMenu(std::optional<QPoint> point)
{
    QAbstractItemView* view = mode_ == Details ? static_cast<QAbstractItemView*>(detailsView_)
                                               : static_cast<QAbstractItemView*>(iconView_);
    // Stays at (0, 0), the view's top left corner, when there is neither a point nor a selected
    // row.
    QPoint at;
    if (point) {
        at = *point;
    } else if (const std::vector<int> rows = SelectedRows(); !rows.empty()) {
        at = view->visualRect(model_->index(rows.front(), 0)).center();
    }
    std::unique_ptr<QMenu> menu = CreateContextMenu();
    // exec returns only once the menu is closed, so the menu can be destroyed at the end of this
    // method.
    menu->exec(view->viewport()->mapToGlobal(at));
}

void CMailListView::SetAutoArrange(bool on)
{
    // The list and details modes leave the flag as it was.
    if (mode_ == Details || mode_ == ListMode)
        return;
    autoArrange_ = on;
    // Setting the same mode again applies the new flag through UpdateMovement.
    SetViewMode(mode_);
    if (on)
        iconView_->doItemsLayout();
}

void CMailListView::SortBy(MailingListModel::SortKey key, bool on)
{
    // Turning a key on always sorts ascending; only a click on the header reverses the direction.
    model_->SetSort(on ? key : MailingListModel::SortNone, true);
    UpdateMovement();
}

void CMailListView::SelectRow(int row)
{
    Selection()->clearSelection();
    const QModelIndex index = model_->index(row, 0);
    Selection()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the keyboard's starting point without touching the selection made above.
    Selection()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    iconView_->scrollTo(index);
}

bool CMailListView::ShowSheet(int recordIndex, bool isNew)
{
    // Without a sheet service the answer is false, as if the user had cancelled: a new list is
    // then undone and an edit changes nothing.
    return sheets_ && sheets_->EditList(recordIndex, 0, isNew, window());
}

void CMailListView::KeepNewList(int recordIndex)
{
    // The record already exists at this point, because the sheet edits it by its index. Until the
    // sheet is confirmed this view adds no row for it, so undoing it needs no change to the model.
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
    // Not ready while the sheet is open; KeepNewList sets the field to 1 on confirmation.
    lists_.GetAt(recordIndex).SetIntField(DataLayer::ListColumn::ready, 0);
    KeepNewList(recordIndex);
}

void CMailListView::EditSelected()
{
    const std::optional<int> row = EditedRow();
    if (!row)
        return;
    const int recordIndex = model_->RecordIndex(*row);
    if (!ShowSheet(recordIndex, false))
        return;
    lists_.GetAt(recordIndex).SetIntField(DataLayer::ListColumn::ready, 1);
    model_->UpdateRow(*row);
}

void CMailListView::CloneSelected()
{
    const std::vector<int> rows = SelectedRows();
    // Clone needs exactly one selected row and, unlike Edit, does not fall back to the current
    // row.
    if (rows.size() != 1)
        return;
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
    // Set after CopyFrom, so the copy is not ready while its sheet is open, whatever the source's
    // fields held.
    copy.SetIntField(DataLayer::ListColumn::ready, 0);
    // The progress display ends before KeepNewList opens the sheet.
    progress.End();
    KeepNewList(recordIndex);
}

void CMailListView::UndoCreation(int recordIndex)
{
    CWaitProgress progress;
    progress.Begin("Undoing changes", window(), 0, WaitBarEveryStep);
    // Deletes on a worker so that this thread can keep handling events; WaitPumping returns only
    // when the worker is done, which keeps `this` valid for it.
    WaitableThread worker([this, recordIndex] {
        std::lock_guard lock(lists_.GetMutex());
        lists_.GetAt(recordIndex).Delete([] {});
    });
    WaitPumping(worker);
    progress.End();
}

std::string CMailListView::DeleteQuestion(const std::vector<int>& rows) const
{
    // The question names what goes, so that a wrong selection is seen before the members are lost.
    long long members = 0;
    std::string name;
    {
        // One hold for the whole loop, so that the lists do not change between one count and the
        // next.
        std::lock_guard lock(lists_.GetMutex());
        for (int row : rows) {
            DataLayer::CMailingList list = lists_.GetAt(model_->RecordIndex(row));
            members += list.GetMembers().Count();
            // Holds the last row's name in the end, which matters only when there is a single row.
            name = list.GetField1();
        }
    }
    const QString count = QLocale().toString(members);
    // The two-argument arg() fills both places in one pass, so a list name that itself contains
    // "%2" is shown as it is. With three lists and 1200 members an English locale gives "Delete
    // the 3 selected lists and their 1,200 member(s)?".
    const QString question =
        rows.size() == 1
            ? QString("Delete \"%1\" and its %2 member(s)?").arg(QString::fromStdString(name), count)
            : QString("Delete the %1 selected lists and their %2 member(s)?")
                  .arg(rows.size())
                  .arg(count);
    return question.toStdString();
}

void CMailListView::DeleteSelected()
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // The second button, No, is the default, so a hasty Enter deletes nothing; any answer but Yes
    // leaves the lists alone.
    if (ShowMessage(window(), DeleteQuestion(rows), MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2) !=
        IDYES)
        return;
    CWaitProgress progress;
    progress.Begin("Deleting one or more autoresponders/mailing lists", window(), 0,
                   WaitBarEveryStep);
    std::vector<int> records;
    // An ascending sort through reverse iterators gives descending order: rows 1, 4, 6 become 6,
    // 4, 1.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows)
        records.push_back(model_->RecordIndex(row));
    // Highest row first, so that the rows still to be removed keep their numbers. The worker
    // touches records only; each row goes by a call posted to the GUI thread.
    WaitableThread worker([this, rows, records] {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            DeleteListRecord(lists_, records[i]);
            // Posted only after the record is deleted, one call per row. The calls run in the
            // order they were posted, which keeps the highest row first.
            QMetaObject::invokeMethod(
                model_, [model = model_, row = rows[i]] { model->RemoveRow(row); },
                Qt::QueuedConnection);
        }
    });
    WaitPumping(worker);
    progress.End();
}

void CMailListView::RestoreLayout()
{
    std::string widthName;
    for (int column = 0; column < model_->columnCount(); ++column) {
        const int width = GetSettingInt(ColumnKey(column, widthName));
        if (width < 0)
            detailsView_->resizeColumnToContents(column);
        else
            detailsView_->setColumnWidth(column, width);
    }
    // Read before SetViewMode, which uses the flag to decide whether icons can be moved.
    autoArrange_ = GetSettingInt(Settings::Layout::AutoArrange) != 0;
    // The stored number is the ViewMode value; clamping keeps a damaged setting within 0 to 3, so
    // 7 becomes 3, ListMode.
    SetViewMode(ViewMode(std::clamp(GetSettingInt(Settings::Layout::View), 0, 3)));
    // Icons are placed at the first paint, once the view has laid them out.
    static_cast<PlaceableListView*>(iconView_)->beforeNextPaint = [this] {
        // The mode is checked at the paint, not now. In details mode the icon view is not painted,
        // so the callback waits until that view is shown; in list mode it is used up without
        // placing anything.
        if (mode_ == LargeIcons || mode_ == SmallIcons)
            RestoreIconPositions();
    };
    iconView_->viewport()->update();
}

void CMailListView::RestoreIconPositions()
{
    std::string xName, yName;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const int x = GetSettingInt(IconKey("IconX", row, xName));
        const int y = GetSettingInt(IconKey("IconY", row, yName));
        // One missing coordinate is enough to stop: later rows are not looked at.
        if (x == kIconPositionNotSaved || y == kIconPositionNotSaved) {
            // The rest are laid out from the top in the view's own order.
            iconView_->doItemsLayout();
            return;
        }
        // Qt ignores this call while the view's movement is Static, so saved places count only
        // when UpdateMovement has left the icons movable.
        static_cast<PlaceableListView*>(iconView_)->setPositionForIndex(QPoint(x, y),
                                                                        model_->index(row, 0));
    }
}

void CMailListView::SaveLayout()
{
    // With the setting off nothing is written, and the next start finds the layout that was saved
    // last.
    if (!GetSettingInt(Settings::General::SaveLayout))
        return;
    std::string xName, yName;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const QRect place = iconView_->visualRect(model_->index(row, 0));
        SetSettingInt(place.x(), IconKey("IconX", row, xName));
        SetSettingInt(place.y(), IconKey("IconY", row, yName));
    }
    SetSettingInt(autoArrange_ ? kAutoArrangeOn : 0, Settings::Layout::AutoArrange);
    std::string widthName;
    for (int column = 0; column < model_->columnCount(); ++column)
        SetSettingInt(detailsView_->columnWidth(column), ColumnKey(column, widthName));
    SetSettingInt(int(mode_), Settings::Layout::View);
    // Key and direction are read back by Reload, not by RestoreLayout.
    SetSettingInt(int(model_->GetSortKey()), Settings::Layout::SortBy);
    SetSettingInt(model_->IsAscending() ? 1 : 0, Settings::Layout::SortAsc);
}
