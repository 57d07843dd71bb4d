// The page's controls, its table and the presenter's notifications.
#include "lists/CListMembersProp2.h"

#include "controls/DialogHelp.h"
#include "controls/PopUpMenuButton.h"
#include "controls/ReportCtrl.h"
#include "controls/UrlLink.h"
#include "lists/MembersTableModel.h"
#include "utility/runtime/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <exception>
#include <optional>

// The page's template id, which names its help topic.
constexpr int kSubscribersPageId = 427;

// The initializer order follows the member declarations: list_ is filled first and then read for
// the editor, so these lines use list_ and never the moved-from parameter. followUps_ must also
// exist before the editor that receives it. No widgets are made here; report_ and model_ stay null
// until BuildPage, which is why the methods that can run earlier test for them.
CListMembersProp2::CListMembersProp2(DataLayer::CMailingList list, EngineRegistry& registry,
                                     SubscribersPageServices services, QWidget* parent)
    : CListPropertyPage("Subscribers", parent), list_(std::move(list)), registry_(registry),
      services_(std::move(services)),
      editor_(std::make_unique<MembersEditor>(!list_.IsAutoresponder(), followUps_,
                                              list_.GetMembers())),
      confirmations_(registry, list_)
{
    setObjectName("subscribersPage");
    SetDialogHelp(this, kSubscribersPageId);
    timer_ = new DeferredCallTimer(deferred_, this);
    // A large list is counted while the sheet opens, so that its tab shows the count at once.
    CountRowsOnWorker();
}

// The report and its model are children of the page, which Qt deletes only after the members here,
// the editor among them; a layout of the report in between would read a deleted editor.
CListMembersProp2::~CListMembersProp2()
{
    // The view goes before the model it displays. Deleting a child also takes it off the page's
    // child list, so Qt does not delete it a second time. On a page that was never built both
    // pointers are null and nothing happens.
    delete report_;
    delete model_;
}

// Builds the widgets first and attaches the page to the presenter last, because the notifications
// end in RefreshReport, which writes to the count label and the buttons. UpdateButtons tests only
// report_, so nothing may trigger it between the creation of the table and BuildButtons.
void CListMembersProp2::BuildPage()
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Use \"Add\" to add new addresses or click \"Import\" to import "
                                 "them from another mailing list or to load from a file.",
                                 this));
    auto* selectRow = new QHBoxLayout;
    selectRow->addWidget(new QLabel("Select:", this));
    auto* all = new CURLLink("all", "", this);
    auto* none = new CURLLink("none", "", this);
    all->setObjectName("selectAll");
    none->setObjectName("selectNone");
    all->SetActivateHandler([this] {
        // Takes the count now if the worker's has not arrived, so that rows not yet shown join the
        // table through SetRowCount. Otherwise "all" would select only the rows shown so far.
        editor_->CountRows();
        report_->SelectAll();
        UpdateButtons();
    });
    none->SetActivateHandler([this] {
        report_->clearSelection();
        UpdateButtons();
    });
    selectRow->addWidget(all);
    selectRow->addWidget(none);
    selectRow->addStretch();
    selectRow->addWidget(new QLabel("Total subscribers:", this));
    count_ = new QLabel("[counting...]", this);
    count_->setObjectName("subscriberCount");
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    selectRow->addWidget(count_);
    layout->addLayout(selectRow);

    report_ = new CReportTable(this);
    report_->setObjectName("subscribers");
    model_ = new MembersTableModel(*editor_, this);
    report_->setModel(model_);
    report_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The page sees the table's key presses before the table does; see eventFilter.
    report_->installEventFilter(this);
    SetControlId(1048, report_);
    // This has to follow setModel, which gives the view a new selection model; a connection made
    // earlier would be to none or to a replaced one.
    connect(report_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateButtons(); });
    // Edits the row that was clicked, whatever else is selected.
    connect(report_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { EditRow(index.row()); });
    connect(report_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ShowContextMenu(position); });
    layout->addWidget(report_, 1);
    BuildButtons();

    // The follow-ups are loaded before the view is attached, so the first RefreshViews already
    // works with the current ones.
    SynchronizeFollowUps();
    editor_->AttachView(this);
    editor_->RefreshViews();
    UpdateButtons();
}

void CListMembersProp2::BuildButtons()
{
    auto* row = new QHBoxLayout;
    // Returns the button so that the caller can keep those whose enabled state depends on the
    // selection; the others stay enabled and need no member.
    auto button = [this, row](const char* text, const char* name, int id, auto handler) {
        auto* created = new QPushButton(text, this);
        created->setObjectName(name);
        SetControlId(id, created);
        connect(created, &QPushButton::clicked, this, handler);
        row->addWidget(created);
        return created;
    };
    button("A&dd\u2026", "add", 1033, [this] { AddMember(); });
    delete_ = button("Dele&te", "delete", 1032, [this] { DeleteSelected(); });
    edit_ = button("&Edit\u2026", "edit", 1023, [this] { EditSelected(); });
    button("&Find\u2026", "find", 1034, [this] { Find(); });
    button("Find &Next\u2026", "findNext", 1035, [this] { FindNext(); });
    actionsMenu_ = BuildActionsMenu();
    actions_ = new CPopUpMenuButton(actionsMenu_, this);
    actions_->setText("&Actions\u2026");
    actions_->setObjectName("actions");
    row->addWidget(actions_);
    auto* import = new CPopUpMenuButton(BuildImportMenu(), this);
    import->setText("&Import\u2026");
    import->setObjectName("import");
    row->addWidget(import);
    button("E&xport\u2026", "export", 1016, [this] { Export(); });
    // The cast relies on BuildPage having given the page a QVBoxLayout before calling this.
    static_cast<QVBoxLayout*>(layout())->addLayout(row);
}

QMenu* CListMembersProp2::BuildImportMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("importMenu");
    QAction* file = menu->addAction("From &file");
    file->setObjectName("importFromFile");
    // Deferred like the commands of the actions menu, so that the import starts after the menu's
    // own event handling is over.
    connect(file, &QAction::triggered, this, [this] { Defer(&CListMembersProp2::ImportFromFile); });
    QAction* lists = menu->addAction("From mailing &list");
    lists->setObjectName("importFromLists");
    connect(lists, &QAction::triggered, this,
            [this] { Defer(&CListMembersProp2::ImportFromLists); });
    return menu;
}

QMenu* CListMembersProp2::BuildActionsMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("actionsMenu");
    AddActionsTo(*menu);
    return menu;
}

// The commands on the selected rows, each run after the menu has closed.
void CListMembersProp2::AddActionsTo(QMenu& menu)
{
    // One table serves both the Actions button and the context menu, so a command added here
    // appears in both.
    const struct {
        const char* text;
        const char* name;
        void (CListMembersProp2::*command)();
        bool separatorAfter;
    } items[] = {
        {"&Copy to mailing list...", "copyToList", &CListMembersProp2::CopyToList, false},
        {"&Move to mailing list...", "moveToList", &CListMembersProp2::MoveToList, true},
        {"&Stop follow-ups", "stopFollowUps", &CListMembersProp2::StopFollowUps, false},
        {"Select &next follow-up...", "nextFollowUp", &CListMembersProp2::SelectNextFollowUp,
         true},
        {"&Delete", "deleteSelected", &CListMembersProp2::DeleteSelected, false},
        {"Delete if &inactive", "deleteInactive", &CListMembersProp2::DeleteInactive, false},
    };
    for (const auto& item : items) {
        QAction* action = menu.addAction(item.text);
        action->setObjectName(item.name);
        // The member pointer is copied out because the lambda outlives this function, while item
        // refers to an array that ends with it.
        auto command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { Defer(command); });
        if (item.separatorAfter)
            menu.addSeparator();
    }
}

void CListMembersProp2::ShowContextMenu(const QPoint& position)
{
    // A right click below the last row opens no menu.
    if (!report_->indexAt(position).isValid())
        return;
    QMenu menu(this);
    menu.setObjectName("contextMenu");
    connect(menu.addAction("&Add..."), &QAction::triggered, this, [this] { AddMember(); });
    QAction* edit = menu.addAction("&Edit...\tSPACE");
    connect(edit, &QAction::triggered, this, [this] { EditSelected(); });
    edit->setEnabled(SelectedRows().size() == 1);
    AddActionsTo(menu);
    const bool selected = !SelectedRows().empty();
    // Edit keeps the rule set above, exactly one row, and Add stays available without a selection.
    // With three rows selected, Edit is grey and the shared commands are enabled. Add is
    // recognised by its text, so the string here must match the one it was created with.
    for (QAction* action : menu.actions()) {
        if (action != edit && action->text() != "&Add...")
            action->setEnabled(selected);
    }
    // The position of a scroll area's context menu signal is in viewport coordinates, hence the
    // mapping through the viewport and not through the table itself.
    menu.exec(report_->viewport()->mapToGlobal(position));
}

// Queues the command on the page's timer instead of running it inside the menu's signal.
void CListMembersProp2::Defer(void (CListMembersProp2::*command)())
{
    timer_->PostOnce([this, command] { (this->*command)(); });
}

// Each showing reads the follow-ups again, so edits made meanwhile on another page appear here.
// While a worker has the presenter all of this is skipped, since it would touch the editor from
// the GUI thread at the same time.
void CListMembersProp2::showEvent(QShowEvent* event)
{
    EnsureBuilt();
    if (!editorLent_) {
        SynchronizeFollowUps();
        RefreshReport();
        // The page shows the first rows at once; a large list's count follows behind them.
        CountRowsOnWorker();
    }
    CListPropertyPage::showEvent(event);
}

// Returning true keeps the key from the table, which would otherwise apply its own meaning, such
// as Space changing the selection. The key is consumed even when the command finds no suitable
// selection and does nothing.
bool CListMembersProp2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == report_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            DeleteSelected();
            return true;
        }
        if (key == Qt::Key_Space) {
            EditSelected();
            return true;
        }
    }
    return CListPropertyPage::eventFilter(watched, event);
}

// The new follow-ups go into followUps_, the object the editor was constructed with, before Reload
// makes the editor read again. It does not touch the widgets, so it can be called before the page
// is built; showing the result takes a RefreshReport.
void CListMembersProp2::SynchronizeFollowUps()
{
    std::vector<DataLayer::CFollowUpInMem> followUps;
    if (followUpsSource_)
        followUps = followUpsSource_();
    else
        DataLayer::LoadFollowUpsInMem(followUps, list_.GetFollowUps());
    followUps_.SetFollowUps(followUps);
    editor_->Reload();
}

// The reset drops the selection, and Qt's selection model sends no selectionChanged for that, so
// the buttons are updated explicitly. Callers that want a selection afterwards must set it
// themselves.
void CListMembersProp2::RefreshReport()
{
    if (!report_)
        return;
    {
        CReportTable::UpdateLock lock(*report_);
        model_->Reset(rowCount_);
    }
    ShowCount();
    UpdateButtons();
}

// The scan of the list's index takes a tenth of a second and more at a million members: never on
// the GUI thread. A count that fails on the worker is taken again here, where its error shows.
void CListMembersProp2::CountRowsOnWorker()
{
    if (countRunning_ || editor_->AreRowsCounted())
        return;
    // The flag is set and cleared on the GUI thread only, so it needs no lock, and it keeps a
    // second scan from starting beside the first.
    countRunning_ = true;
    // RowCountWork is called here, on the GUI thread; the worker receives only the resulting
    // function and does not go through editor_.
    countWorker_.Start([this, work = editor_->RowCountWork()] {
        std::optional<MembersEditor::RowCount> count;
        try {
            count = work();
        } catch (const std::exception&) {
        }
        // The result returns as a queued call on the page's thread. With the page as context
        // object, Qt discards the call if the page is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, count] {
                // Cleared before anything else, because TakeRowCount may call CountRowsOnWorker
                // again, which refuses while the flag is set.
                countRunning_ = false;
                // A worker has the presenter: the count is taken again when it comes back.
                if (editorLent_)
                    return;
                if (count)
                    TakeRowCount(*count);
                else
                    editor_->CountRows();
            },
            Qt::QueuedConnection);
    });
}

// If the presenter now has its count, the further CountRowsOnWorker returns at its first test; if
// not, a new scan starts. A hidden page leaves that to its next showEvent.
void CListMembersProp2::TakeRowCount(const MembersEditor::RowCount& count)
{
    editor_->TakeRowCount(count);
    // The rows were read anew meanwhile: their own count.
    if (isVisible())
        CountRowsOnWorker();
}

// Until the count is in, rowCount_ may cover only the first rows, so the placeholder is shown
// instead of a number that is too small.
void CListMembersProp2::ShowCount()
{
    count_->setText(editor_->AreRowsCounted() ? QString::number(rowCount_)
                                              : QString("[counting...]"));
}

// With no row selected all three are disabled, with one all are enabled, and with two or more only
// Edit is disabled.
void CListMembersProp2::UpdateButtons()
{
    if (!report_)
        return;
    const std::size_t selected = SelectedRows().size();
    delete_->setEnabled(selected >= 1);
    edit_->setEnabled(selected == 1);
    actions_->setEnabled(selected >= 1);
}

std::vector<int> CListMembersProp2::SelectedRows() const
{
    return report_ ? report_->GetSelectedRowIndexes() : std::vector<int>{};
}

// Puts back what a reset dropped. The arguments are row numbers, so this suits only commands that
// leave the rows in place; deletion picks its next row with GetRowAfterDeletion.
void CListMembersProp2::RestoreSelection(const std::vector<int>& rows, int focused)
{
    report_->SetFocusedRow(focused);
    report_->SelectRows(rows);
    UpdateButtons();
}

// The number is recorded even while the editor is lent, so that a later refresh can use it. Only
// growth reaches the table from here: with 100 rows shown, a count of 5000 grows it at once, while
// a count of 90 waits for the next RefreshReport.
void CListMembersProp2::SetRowCount(int count)
{
    rowCount_ = count;
    if (editorLent_)
        return;
    if (model_ && count > model_->rowCount()) {
        GrowRows(count);
        ShowCount();
    }
}

// The table is reset rather than told of the rows inserted: at a million rows the insert cost the
// table's row header a quarter of a second, the reset nothing. What the person had chosen stays:
// the selected rows, the current row (without taking the focus) and the scroll position.
void CListMembersProp2::GrowRows(int count)
{
    const std::vector<int> selected = SelectedRows();
    const int current = report_->GetFocusedRowIndex();
    const int scrolled = report_->verticalScrollBar()->value();
    model_->Reset(count);
    // NoUpdate moves the current row without changing the selection. The saved row numbers still
    // hold because the new rows come after the old ones.
    if (current >= 0)
        report_->selectionModel()->setCurrentIndex(model_->index(current, 0),
                                                   QItemSelectionModel::NoUpdate);
    report_->SelectRows(selected);
    // Restored last, since making a row current can scroll the table to it.
    report_->verticalScrollBar()->setValue(scrolled);
}

// The names are kept for the choice offered by SelectNextFollowUp.
void CListMembersProp2::SetFollowUpNames(const std::vector<std::string>& names)
{
    followUpNames_ = names;
    RefreshReport();
}

// Only the number changes here; the model keeps its old row count until RefreshReport. After three
// calls on a ten-row list rowCount_ is 7 while the table still has 10 rows, so a deletion must end
// with a refresh, which then resets the table once for the whole batch.
void CListMembersProp2::RowDeleted(int)
{
    --rowCount_;
}

void CListMembersProp2::ShowFirstMatch(int row, int)
{
    report_->SelectRow(row);
}

void CListMembersProp2::ShowNextMatch(int row, int)
{
    report_->SelectRow(row);
}

void CListMembersProp2::ShowNoMatch()
{
    ShowMessageWithContent(window(), "No match.", "The specified text was not found.", MB_OK);
}

void CListMembersProp2::ShowNoMoreMatches()
{
    ShowMessageWithContent(window(), "No more matches.", "The specified text was not found.",
                           MB_OK);
}
