/*
 * Shows the sequence held by editor_ as rows of name and interval, where row n is follow-up n.
 * BuildPage loads the editor and creates the grid, so the commands need it to have run. Each
 * command reads the selected rows, changes the editor, refills the grid and selects rows again,
 * since a refill drops the selection. Nothing reaches the list until Commit, which the sheet's OK
 * leads to when the sequence was changed and which a test send from a list still being created can
 * bring forward.
 */
#include "lists/CListFollowUpsProp.h"

#include "controls/DialogHelp.h"
#include "controls/ListKeys.h"
#include "controls/OptionalMessage.h"
#include "controls/ReportCtrl.h"
#include "controls/WorkerWait.h"
#include "lists/CFollowUpOptionsDialog.h"
#include "lists/CListMembersProp2.h"
#include "lists/CListPropertySheet.h"
#include "lists/ListPageServices.h"
#include "utility/process/WaitProgress.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/StringTable.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>

// The page's template id, which names its help topic.
constexpr int kListFollowUpsPageId = 278;

namespace {

constexpr int kUpdatingFollowUpsText = 63501;
constexpr int kFollowUpPreviewId = 1010;

} // namespace

CListFollowUpsProp::CListFollowUpsProp(const DataLayer::CMailingList& list)
    : CListPropertyPage("Follow-Up Messages"), editor_(list)
{
    setObjectName("followUpsPage");
    SetDialogHelp(this, kListFollowUpsPageId);
}

// The slot calls the member function through the pointer, so one helper serves every command on
// the page. Auto-default is off to keep Enter from pressing one of these instead of OK.
QPushButton* CListFollowUpsProp::AddButton(const char* text, const char* name,
                                           void (CListFollowUpsProp::*run)())
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, run] { (this->*run)(); });
    return button;
}

void CListFollowUpsProp::BuildPage()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    grid_ = new CReportCtrl(this);
    grid_->setObjectName("followUps");
    model_ = new QStandardItemModel(0, 2, grid_);
    model_->setHorizontalHeaderLabels({"Name", "Interval"});
    grid_->setModel(model_);
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->header()->resizeSection(0, 320);
    grid_->installEventFilter(this);
    SetControlId(gridId, grid_);
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { Edit(); });
    // The selection model belongs to the model set above, so connecting before setModel would miss
    // the changes.
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { ReadControls(); });

    QPushButton* add = AddButton("A&dd\u2026", "add", &CListFollowUpsProp::Add);
    delete_ = AddButton("Dele&te", "delete", &CListFollowUpsProp::Delete);
    edit_ = AddButton("&Edit\u2026", "edit", &CListFollowUpsProp::Edit);
    moveUp_ = AddButton("Move &Up", "moveUp", &CListFollowUpsProp::MoveUp);
    moveDown_ = AddButton("Move Do&wn", "moveDown", &CListFollowUpsProp::MoveDown);
    preview_ = AddButton("Send &Preview\u2026", "sendPreview", &CListFollowUpsProp::SendPreview);
    SetControlId(kFollowUpPreviewId, preview_);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {add, delete_, edit_, moveUp_, moveDown_})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(preview_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);

    editor_.Load();
    FillRows();
    if (model_->rowCount() > 0)
        grid_->SetFocusedRow(0);
    QGuiApplication::restoreOverrideCursor();
    // Needed for an empty sequence too, where no row is selected and no selection change would set
    // the buttons.
    ReadControls();
}

void CListFollowUpsProp::FillRows()
{
    CReportCtrl::UpdateLock lock(*grid_);
    model_->removeRows(0, model_->rowCount());
    for (const DataLayer::CFollowUpInMem& followUp : editor_.FollowUps())
        model_->appendRow({new QStandardItem(QString::fromStdString(followUp.name)),
                           new QStandardItem(QString::fromStdString(followUp.FormatDelay()))});
}

// What is allowed depends on the selected rows and on the row count, so this has to run after the
// rows change as well as after the selection does.
void CListFollowUpsProp::ReadControls()
{
    const FollowUpCommands commands =
        FollowUpCommandsFor(grid_->GetSelectedRowIndexes(), model_->rowCount());
    edit_->setEnabled(commands.edit);
    delete_->setEnabled(commands.remove);
    moveUp_->setEnabled(commands.moveUp);
    moveDown_->setEnabled(commands.moveDown);
    preview_->setEnabled(commands.preview);
}

bool CListFollowUpsProp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers have to be exactly Alt; Ctrl+Alt+Up goes on to the handlers below.
        // Returning true stops the grid from also moving its current row with the arrow key.
        if (key->modifiers() == Qt::AltModifier && key->key() == Qt::Key_Up) {
            MoveUp();
            return true;
        }
        if (key->modifiers() == Qt::AltModifier && key->key() == Qt::Key_Down) {
            MoveDown();
            return true;
        }
        if (HandleListEditKeys(
                event, [this] { Edit(); }, [this] { Delete(); }))
            return true;
    }
    return CListPropertyPage::eventFilter(watched, event);
}

// True when the user pressed OK. The dialog works on the object it is given, so callers pass a new
// one or a copy and drop it after Cancel. ownIndex is the follow-up's place among the editor's
// names, -1 for a new one.
bool CListFollowUpsProp::OpenDialog(DataLayer::CFollowUpInMem& followUp, int ownIndex)
{
    const std::vector<std::string> fieldNames = editor_.List().GetMembers().GetCustomFieldNames();
    CFollowUpOptionsDialog dialog(fieldNames, editor_.Names(), ownIndex, followUp, window());
    return dialog.exec() == QDialog::Accepted;
}

void CListFollowUpsProp::Add()
{
    DataLayer::CFollowUpInMem followUp;
    if (!OpenDialog(followUp, -1))
        return;
    editor_.Append(std::move(followUp));
    FillRows();
    grid_->SelectRow(model_->rowCount() - 1);
    ReadControls();
}

// Needs exactly one selected row, tested here because a double click or a key does not go through
// the button. The refill brings in both columns, as the name and the interval may each have
// changed.
void CListFollowUpsProp::Edit()
{
    const std::vector<int> rows = grid_->GetSelectedRowIndexes();
    if (rows.size() != 1)
        return;
    DataLayer::CFollowUpInMem copy = editor_.FollowUps()[std::size_t(rows.front())];
    if (!OpenDialog(copy, rows.front()))
        return;
    editor_.Replace(rows.front(), std::move(copy));
    FillRows();
    grid_->SelectRow(rows.front());
}

void CListFollowUpsProp::Delete()
{
    const std::vector<int> rows = grid_->GetSelectedRowIndexes();
    if (rows.empty())
        return;
    // Asks even for a single follow-up, with No as the default button.
    if (ShowMessageFromResource(this, StringId::DeleteSelection,
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDNO)
        return;
    // Taken before the removal, while the grid still has the old rows and selection to work from.
    const int next = grid_->GetRowAfterDeletion();
    editor_.Remove(rows);
    FillRows();
    if (next >= 0)
        grid_->SelectRow(next);
    ReadControls();
}

// step is -1 for up and +1 for down. The warning comes before the editor is touched, so any answer
// but OK leaves the order as it was.
void CListFollowUpsProp::MoveSelection(int step)
{
    const std::vector<int> rows = grid_->GetSelectedRowIndexes();
    if (rows.empty())
        return;
    if (ShowOptionalMessage("X", IDOK, this, "Warning",
                            "Due to the way Pursuivo tracks follow-up messages, by rearranging "
                            "their order you risk that your subscribers may receive some messages "
                            "again.",
                            "", MB_OKCANCEL | MB_ICONWARNING) != IDOK)
        return;
    // Move answers with the rows to select afterwards, so the same follow-ups stay selected and a
    // second press moves them on.
    const std::vector<int> moved = editor_.Move(rows, step);
    FillRows();
    grid_->SelectRows(moved);
    ReadControls();
}

// False means the test send must not go on. Without a sheet there is nothing to save. A list whose
// ready field is not 0 gets the question about its mail page; a list still being created has to
// pass validation and then has all its pages committed.
bool CListFollowUpsProp::SaveBeforePreview()
{
    CListPropertySheet* sheet = Sheet();
    if (!sheet)
        return true;
    if (editor_.List().GetIntField(DataLayer::ListColumn::ready) != 0)
        return sheet->AskToSaveMailPage(
            "Save changes to mail settings?",
            "You have modified outgoing/incoming mail settings for this autoresponder. You must "
            "save the changes before sending the message(s).");
    // A list being created must exist before anything is sent.
    if (!sheet->ValidateIfInvalid())
        return false;
    CWaitProgress saving;
    saving.Begin("Saving changes...", sheet, 0, WaitBarEveryStep);
    sheet->CommitAllPages();
    saving.End();
    return true;
}

void CListFollowUpsProp::SendPreview()
{
    if (editor_.FollowUps().empty()) {
        ShowValidationError(gridId,
                            "You need to create at least one follow-up message (use the \"Add\" "
                            "button).",
                            true);
        return;
    }
    std::vector<int> rows = grid_->GetSelectedRowIndexes();
    // Sorted so that the follow-ups are sent in sequence order, whatever order they were clicked
    // in.
    std::sort(rows.begin(), rows.end());
    const ListPageServices& services = GetListPageServices();
    // SaveBeforePreview stands last because it may ask or write; with no selection or no send
    // service it is not reached.
    if (rows.empty() || !services.sendFollowUpTest || !SaveBeforePreview())
        return;
    // Pointers into the editor's own sequence, taken after the save. They hold only while no
    // follow-up is added, removed or moved, so nothing may change the sequence until the service
    // is done with them.
    std::vector<DataLayer::CFollowUpInMem*> chosen;
    for (const int row : rows)
        chosen.push_back(&editor_.FollowUps()[std::size_t(row)]);
    // Stays null when the page has no sheet or the sheet has no subscribers page of this type, so
    // the service has to cope without an editor.
    MembersEditor* members = nullptr;
    if (Sheet())
        if (auto* page = dynamic_cast<CListMembersProp2*>(Sheet()->FindSubscribersPage()))
            members = &page->Editor();
    services.sendFollowUpTest(editor_.List(), chosen, members, window());
}

// A page never built has not loaded its sequence and must not write one. The write runs on a
// worker while this thread keeps handling events, which keeps the progress window alive.
// IsModified is not looked at here but in OnSheetOk, so a direct call writes an unchanged sequence
// too.
void CListFollowUpsProp::Commit()
{
    if (!IsBuilt())
        return;
    CWaitProgress updating;
    updating.BeginFromResource(kUpdatingFollowUpsText, this, 0, WaitBarEveryStep);
    RunWorkerWhilePumping([this] { editor_.Commit(); });
    updating.End();
}

void CListFollowUpsProp::OnSheetOk()
{
    // An untouched sequence is not written again, even for a new list.
    if (IsModified())
        CListPropertyPage::OnSheetOk();
}
