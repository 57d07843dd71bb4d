// The commands on selected rows: delete, delete if inactive, stop follow-ups, next follow-up,
// copy and move to another list.
#include "editors/MembersEditor.h"

#include "editors/EditorException.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace {

std::vector<int> Descending(std::vector<int> rows)
{
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Ends the progress however the operation ends.
class ProgressScope {
public:
    ProgressScope(MembersEditor::Progress& progress, int total) : progress_(progress)
    {
        progress_.Begin(total);
    }
    ~ProgressScope() { progress_.End(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    MembersEditor::Progress& progress_;
};

} // namespace

void MembersEditor::DeleteRow(int row)
{
    DeleteRows({row});
}

void MembersEditor::DeleteRows(const std::vector<int>& rows)
{
    Progress silent;
    DeleteRows(rows, silent);
}

void MembersEditor::DeleteRows(const std::vector<int>& rows, Progress& progress)
{
    CountRows();
    const std::optional<MemberDaemon::RepeatedMailboxes> mailboxes =
        members_.FindRepeatedMailboxesFor(rows.size());
    RemoveRows(WithRowsOfTheirMailboxes(rows, mailboxes ? &*mailboxes : nullptr), progress);
}

// A member deleted by hand leaves the list with every row of its mailbox (the spellings an older
// file kept), or the person would go on getting the list's mail. The rows are found by the
// addresses they have now, pending changes included.
std::vector<int>
MembersEditor::WithRowsOfTheirMailboxes(const std::vector<int>& rows,
                                        const MemberDaemon::RepeatedMailboxes* mailboxes)
{
    std::vector<int> withOthers = rows;
    for (int row : rows) {
        if (row < 0 || row >= GetRowCount())
            continue; // refused when the rows are removed
        const std::int32_t id = rows_.At(row);
        if (mailboxes && mailboxes->MailboxOf(id).empty())
            continue;
        const MemberPointer member = GetRecord(row);
        if (!member)
            continue;
        for (std::int32_t otherId : batch_.FindIdsByEmail(member->GetEmail())) {
            const int otherRow = otherId == id ? -1 : rows_.RowOf(otherId);
            if (otherRow >= 0)
                withOthers.push_back(otherRow);
        }
    }
    return withOthers;
}

// Rows are checked and announced highest first, so the indexes the views hear stay valid; the
// row list is compacted once at the end, which keeps a large delete linear.
void MembersEditor::RemoveRows(const std::vector<int>& rows, Progress& progress)
{
    CountRows(); // the rows are compacted over every stored one
    ProgressScope scope(progress, static_cast<int>(rows.size()));
    rowTexts_.clear();
    std::unordered_set<std::int32_t> deletedIds;
    try {
        for (int row : Descending(rows)) {
            CheckRow(row);
            NotifyViews(&MembersEditorView::RowDeleted, row);
            const std::int32_t id = rows_.At(row);
            batch_.RegisterDeleted(id);
            modified_ = true;
            changedIds_.erase(id);
            deletedIds.insert(id);
            progress.Step(1);
        }
    } catch (...) {
        ForgetFindResults(deletedIds);
        throw;
    }
    ForgetFindResults(deletedIds);
}

// Drops the deleted ids from the rows and the find results; the find position moves back by one
// for each removed result at or before it, so FindNext shows the match after the deleted one.
void MembersEditor::ForgetFindResults(const std::unordered_set<std::int32_t>& deletedIds)
{
    if (deletedIds.empty())
        return;
    auto isDeleted = [&deletedIds](std::int32_t id) { return deletedIds.count(id) != 0; };
    rows_.EraseIf(isDeleted);
    int removedUpToPosition = 0;
    for (std::size_t i = 0; i < findResults_.size(); ++i) {
        if (isDeleted(findResults_[i]) && static_cast<int>(i) <= findPosition_)
            ++removedUpToPosition;
    }
    findResults_.erase(std::remove_if(findResults_.begin(), findResults_.end(), isDeleted),
                       findResults_.end());
    findPosition_ -= removedUpToPosition;
    rowTexts_.clear();
}

void MembersEditor::DeleteInactive(const std::vector<int>& rows)
{
    Progress silent;
    DeleteInactive(rows, silent);
}

// Only the inactive rows go: another row of the same mailbox that is active keeps it subscribed.
void MembersEditor::DeleteInactive(const std::vector<int>& rows, Progress& progress)
{
    std::vector<int> inactive;
    {
        ProgressScope scope(progress, static_cast<int>(rows.size()));
        for (int row : rows) {
            MemberPointer member = LoadRow(row);
            if (member && !member->IsActive())
                inactive.push_back(row);
            progress.Step(1);
        }
    }
    Progress silent;
    RemoveRows(inactive, silent);
}

void MembersEditor::StopFollowUps(const std::vector<int>& rows)
{
    Progress silent;
    StopFollowUps(rows, silent);
}

void MembersEditor::StopFollowUps(const std::vector<int>& rows, Progress& progress)
{
    ProgressScope scope(progress, static_cast<int>(rows.size()));
    rowTexts_.clear();
    for (int row : rows) {
        MemberPointer member = LoadRow(row);
        if (member && !member->IsFollowUpStopped()) {
            followUps_.SetNextFollowUp(followUps_.NoneText(), *member);
            RegisterChanged(member);
            NotifyViews(&MembersEditorView::RowFollowUpsStopped, row);
        }
        progress.Step(1);
    }
    rowTexts_.clear();
}

void MembersEditor::SetNextFollowUp(const std::string& name, const std::vector<int>& rows)
{
    Progress silent;
    SetNextFollowUp(name, rows, silent);
}

void MembersEditor::SetNextFollowUp(const std::string& name, const std::vector<int>& rows,
                                    Progress& progress)
{
    ProgressScope scope(progress, static_cast<int>(rows.size()));
    rowTexts_.clear();
    for (int row : rows) {
        if (MemberPointer member = LoadRow(row)) {
            followUps_.SetNextFollowUp(name, *member);
            RegisterChanged(member);
            NotifyViews(&MembersEditorView::RowNextFollowUpChanged, row);
        }
        progress.Step(1);
    }
    rowTexts_.clear();
}

void MembersEditor::CopyTo(const Confirmation& confirm, const std::vector<int>& rows,
                           const std::shared_ptr<Collection>& target, Progress& progress)
{
    TransferRows(confirm, rows, target, progress, false);
}

void MembersEditor::MoveTo(const Confirmation& confirm, const std::vector<int>& rows,
                           const std::shared_ptr<Collection>& target, Progress& progress)
{
    TransferRows(confirm, rows, target, progress, true);
}

bool MembersEditor::ConfirmTransfer(const Confirmation& confirm,
                                    const MemberDaemon::MemberRecord& member, Collection& target)
{
    const std::vector<std::int32_t> ids = target.FindIdsByEmail(member.GetEmail());
    if (ids.empty())
        return true;
    std::unique_ptr<MemberDaemon::MemberRecord> existing = target.Load(ids.front());
    if (!existing)
        return true;
    return confirm(BuildRowTexts(*existing), BuildRowTexts(member));
}

void MembersEditor::TransferRows(const Confirmation& confirm, const std::vector<int>& rows,
                                 const std::shared_ptr<Collection>& target, Progress& progress,
                                 bool move)
{
    if (move) {
        CountRows();
        rowTexts_.clear();
    }
    ProgressScope scope(progress, static_cast<int>(rows.size()) / 100 + 1);
    // A moved member leaves this list with every row of its mailbox (as a deleted one does), so
    // rows are followed by their ids: a later row may have gone with an earlier one's mailbox.
    const std::vector<int> descending = Descending(rows);
    std::vector<std::int32_t> ids;
    for (std::size_t index = 0; index < descending.size() && move; ++index) {
        CheckRow(descending[index]);
        ids.push_back(rows_.At(descending[index]));
    }
    const std::optional<MemberDaemon::RepeatedMailboxes> mailboxes =
        move ? members_.FindRepeatedMailboxesFor(rows.size()) : std::nullopt;
    Progress silent;
    // Each copy is queued together with its row's removal, so an error part-way loses no member.
    for (std::size_t index = 0; index < descending.size(); ++index) {
        const int row = move ? rows_.RowOf(ids[index]) : descending[index];
        MemberPointer member = row < 0 ? nullptr : LoadRow(row);
        if (member && ConfirmTransfer(confirm, *member, *target)) {
            if (move)
                RemoveRows(WithRowsOfTheirMailboxes({row}, mailboxes ? &*mailboxes : nullptr),
                           silent);
            pendingCopies_.emplace_back(target, CopyMemberForList(*member));
        }
        if (index % 100 == 0)
            progress.Step(1);
    }
    if (move)
        rowTexts_.clear();
}
