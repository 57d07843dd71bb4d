// The Subscribers page's commands on members: add, edit, delete, follow-ups, copy and move, and
// export.
#include "lists/CListMembersProp2.h"

#include "controls/ReportCtrl.h"
#include "controls/StringListDialog.h"
#include "lists/MembersProgress.h"
#include "utility/runtime/MessageBox.h"

namespace {

// Selections above this many rows show their progress.
constexpr std::size_t kQuietSelection = 200;

} // namespace

// Row -1 asks the dialog for a new member instead of an existing one. The refresh comes before the
// selection, so that the table already has the added last row: with 11 rows that is index 10.
void CListMembersProp2::AddMember()
{
    if (!services_.editMember)
        return;
    services_.editMember(*editor_, -1, window());
    RefreshReport();
    report_->SelectRow(rowCount_ - 1);
}

void CListMembersProp2::EditSelected()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() == 1)
        EditRow(rows.front());
}

// The refresh drops the selection, so the edited row is selected again afterwards.
void CListMembersProp2::EditRow(int row)
{
    if (!services_.editMember)
        return;
    services_.editMember(*editor_, row, window());
    RefreshReport();
    report_->SelectRow(row);
}

void CListMembersProp2::DeleteSelected()
{
    DeleteWith(&MembersEditor::DeleteRows);
}

void CListMembersProp2::DeleteInactive()
{
    DeleteWith(&MembersEditor::DeleteInactive);
}

// The presenter's method comes in as a member pointer, so both kinds of deletion share the
// question, the progress and the refresh.
void CListMembersProp2::DeleteWith(void (MembersEditor::*withProgress)(const std::vector<int>&,
                                                                      MembersEditor::Progress&))
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // Asked before anything is deleted, because it depends on the selection, which the refresh
    // drops.
    const int after = report_->GetRowAfterDeletion();
    // A single row goes without a question. For two or more, Cancel is the default button, so a
    // stray Enter deletes nothing.
    if (rows.size() >= 2 &&
        ShowMessageWithContent(window(), "Delete?", "Do you want to delete selected subscribers?",
                               MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
        return;
    {
        // Held over the deletion and the refresh together, since in between the model still
        // reports the old number of rows. RefreshReport takes a lock of its own inside this one,
        // so UpdateLock has to allow nesting.
        CReportTable::UpdateLock lock(*report_);
        MembersProgress shown(window());
        MembersEditor::Progress quiet;
        // Exactly 200 rows still run quietly; 201 show the progress.
        MembersEditor::Progress& progress = rows.size() > kQuietSelection
                                                ? static_cast<MembersEditor::Progress&>(shown)
                                                : quiet;
        ((*editor_).*withProgress)(rows, progress);
        RefreshReport();
    }
    // -1 means there is no row to move to.
    if (after != -1)
        report_->SelectRow(after);
    UpdateButtons();
}

void CListMembersProp2::StopFollowUps()
{
    // The selection and the current row are saved first, because the refresh below drops them.
    const std::vector<int> rows = SelectedRows();
    const int focused = report_->GetFocusedRowIndex();
    MembersProgress shown(window());
    if (rows.size() > kQuietSelection)
        editor_->StopFollowUps(rows, shown);
    else
        editor_->StopFollowUps(rows);
    RefreshReport();
    RestoreSelection(rows, focused);
}

void CListMembersProp2::SelectNextFollowUp()
{
    const std::vector<int> rows = SelectedRows();
    const int focused = report_->GetFocusedRowIndex();
    std::string name;
    // Cancelling the choice changes no member; the table is still refreshed and the selection put
    // back.
    if (ChooseStringFromList(window(), "Next Follow-Up", followUpNames_, false, -1, name)) {
        MembersProgress shown(window());
        if (rows.size() > kQuietSelection)
            editor_->SetNextFollowUp(name, rows, shown);
        else
            editor_->SetNextFollowUp(name, rows);
    }
    RefreshReport();
    RestoreSelection(rows, focused);
}

void CListMembersProp2::CopyToList()
{
    TransferToList(false);
}

void CListMembersProp2::MoveToList()
{
    TransferToList(true);
}

void CListMembersProp2::TransferToList(bool move)
{
    if (!services_.chooseTargetList)
        return;
    const int chosen = services_.chooseTargetList(
        move ? "&Select the mailing list to move subscribers to:"
             : "&Select the mailing list to copy subscribers to:",
        list_, window());
    // The result is a position in the registry's mailing lists; a negative one means that no list
    // was chosen.
    if (chosen >= 0) {
        auto target = std::make_shared<MemberDaemon::MemberRecordCollection>(
            registry_.GetMailingLists().GetAt(chosen).GetMembers());
        // The answers live for one transfer only, so a reply given here does not carry over to the
        // next copy or move.
        ReplaceAnswers answers;
        MembersProgress progress(window());
        if (move)
            editor_->MoveTo(MakeReplaceConfirmation(answers, window()), SelectedRows(), target,
                            progress);
        else
            editor_->CopyTo(MakeReplaceConfirmation(answers, window()), SelectedRows(), target,
                            progress);
    }
    // The selection is not restored, so no rows are selected after a copy either.
    RefreshReport();
}

void CListMembersProp2::Export()
{
    // Without a file chooser the path is empty, which ends the command just as an empty choice
    // does.
    const std::string path = services_.chooseExportFile ? services_.chooseExportFile(window()) : "";
    if (path.empty())
        return;
    // The path can be captured by reference because the call returns only after the worker has
    // ended.
    RunWithEditorOnWorker(
        [this, &path](MembersEditor::Progress& progress) { editor_->Export(path, progress); });
}
