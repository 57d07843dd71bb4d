/*
 * Keeps a working copy of the fields in fields_ and mirrors it in a one-column grid, where row n
 * stands for field n. BuildPage loads the copy and creates the grid, so it has to run before
 * anything touches the rows. Add, Edit and Delete change the copy first, then the rows, and set
 * modified_. Commit writes the copy back under the list's mutex; a cancelled field dialog changes
 * nothing.
 */
#include "lists/CListCustomFieldsProp.h"

#include "controls/DialogHelp.h"
#include "controls/ListKeys.h"
#include "controls/ReportCtrl.h"
#include "lists/CCustomFieldDialog.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/StringTable.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

// The page's template id, which names its help topic.
constexpr int kListCustomFieldsPageId = 251;

CListCustomFieldsProp::CListCustomFieldsProp(const DataLayer::CMailingList& list, bool isNew)
    : CListPropertyPage("Custom Fields"), list_(list), fields_(list), modified_(isNew)
{
    setObjectName("customFieldsPage");
    SetDialogHelp(this, kListCustomFieldsPageId);
}

void CListCustomFieldsProp::BuildPage()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    grid_ = new CReportCtrl(this);
    grid_->setObjectName("customFields");
    model_ = new QStandardItemModel(0, 1, grid_);
    grid_->setModel(model_);
    grid_->setHeaderHidden(true);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->installEventFilter(this);
    SetControlId(gridId, grid_);
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { Edit(); });
    // setModel gives the grid a new selection model, so this connection has to come after it; made
    // earlier, it would miss the selection changes and the buttons would go stale.
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ReadControls(); });

    auto* add = new QPushButton("A&dd\u2026", this);
    add->setObjectName("add");
    delete_ = new QPushButton("Dele&te", this);
    delete_->setObjectName("delete");
    edit_ = new QPushButton("&Edit\u2026", this);
    edit_->setObjectName("edit");
    connect(add, &QPushButton::clicked, this, [this] { Add(); });
    connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
    connect(edit_, &QPushButton::clicked, this, [this] { Edit(); });
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add, delete_, edit_}) {
        // Buttons in a dialog are auto-default unless told otherwise, and Enter could then press
        // one of them instead of OK.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    auto* hint = new QLabel("Click on \"Add\" button to create a new field or click on \"Delete\" "
                            "or \"Edit\" to remove or change an existing one.",
                            this);
    hint->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);

    fields_.Load();
    FillRows();
    if (model_->rowCount() > 0)
        grid_->SelectRow(0);
    QGuiApplication::restoreOverrideCursor();
    // An empty list selects no row and so sends no selection change; without this call Edit and
    // Delete would stay enabled.
    ReadControls();
}

// Rebuilds the rows in field order, which drops the selection, so the callers select a row again
// afterwards.
void CListCustomFieldsProp::FillRows()
{
    CReportCtrl::UpdateLock lock(*grid_);
    model_->removeRows(0, model_->rowCount());
    for (const DataLayer::CCustomFieldInMem& field : fields_.GetFields())
        model_->appendRow(new QStandardItem(QString::fromStdString(field.name)));
}

void CListCustomFieldsProp::ReadControls()
{
    const std::size_t selected = grid_->GetSelectedRowIndexes().size();
    edit_->setEnabled(selected == 1);
    delete_->setEnabled(selected >= 1);
}

bool CListCustomFieldsProp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && HandleListEditKeys(
                                event, [this] { Edit(); }, [this] { Delete(); }))
        return true;
    return CListPropertyPage::eventFilter(watched, event);
}

// The names stand in field order, so the row that Edit hands to the dialog is also the index of
// the field's own name; Add passes -1, as a new field has none yet.
std::vector<std::string> CListCustomFieldsProp::Names() const
{
    std::vector<std::string> names;
    for (const DataLayer::CCustomFieldInMem& field : fields_.GetFields())
        names.push_back(field.name);
    return names;
}

void CListCustomFieldsProp::Add()
{
    DataLayer::CCustomFieldInMem field;
    CCustomFieldDialog dialog(Names(), -1, field, window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    fields_.GetFields().push_back(field);
    FillRows();
    grid_->SelectRow(model_->rowCount() - 1);
    modified_ = true;
    ReadControls();
}

void CListCustomFieldsProp::Edit()
{
    // A double click or a key can get here while the Edit button is disabled, so the count is
    // tested again.
    const std::vector<int> rows = grid_->GetSelectedRowIndexes();
    if (rows.size() != 1)
        return;
    DataLayer::CCustomFieldInMem copy = fields_.GetFields()[std::size_t(rows.front())];
    CCustomFieldDialog dialog(Names(), rows.front(), copy, window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    fields_.GetFields()[std::size_t(rows.front())] = copy;
    model_->item(rows.front())->setText(QString::fromStdString(copy.name));
    grid_->SelectRow(rows.front());
    modified_ = true;
}

void CListCustomFieldsProp::Delete()
{
    std::vector<int> rows = grid_->GetSelectedRowIndexes();
    if (rows.empty())
        return;
    // A single field goes without asking.
    if (rows.size() > 1 &&
        ShowMessageFromResource(this, StringId::DeleteSelection,
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDNO)
        return;
    // Asked while the old rows and their selection still exist, because FillRows clears both.
    const int next = grid_->GetRowAfterDeletion();
    // Erased from the highest index down, so the indexes still to come stay right. With rows 1 and
    // 3 of five fields, 3 goes first, then 1, which leaves 0, 2 and 4; the other way round,
    // erasing 1 would move field 4 to index 3 and it would go instead.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    auto& fields = fields_.GetFields();
    for (const int row : rows)
        fields.erase(fields.begin() + row);
    FillRows();
    if (next >= 0 && next < model_->rowCount())
        grid_->SelectRow(next);
    modified_ = true;
    ReadControls();
}

// The fields are loaded in BuildPage, so a page never built has nothing to write, even for a new
// list. modified_ is cleared after Save, so an exception from it leaves the page modified and the
// guard still releases the mutex.
void CListCustomFieldsProp::Commit()
{
    if (!modified_ || !IsBuilt())
        return;
    {
        std::lock_guard lock(list_.GetMutex());
        fields_.Save();
    }
    modified_ = false;
}
