// The commands on selected rows: delete, delete if inactive, stop follow-ups, next follow-up,
// copy and move to another list.
#include "editors/MembersEditor.h"

#include "editors/EditorException.h"

#include "utility/address/AddressIdentity.h"

#include <algorithm>
#include <functional>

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

// Only these rows go: another spelling of the same mailbox (an older file may keep several) is a
// row of its own, which the person sees and deletes by selecting it. Rows are announced highest
// first, so the indexes the views hear stay valid; the row list is compacted once at the end,
// which keeps a large delete linear.
void MembersEditor::DeleteRows(const std::vector<int>& rows, Progress& progress)
{
    CountRows(); // the rows are compacted over every stored one
    ProgressScope scope(progress, static_cast<int>(rows.size()));
    rowTexts_.clear();
    const std::vector<int> descending = Descending(rows);
    // Looked up lowest first, before anything goes: the rows are then read forward a page at a
    // time, where a far row asked first would be read in a window skipping through the index.
    std::vector<std::int32_t> ids(descending.size());
    for (std::size_t index = descending.size(); index-- > 0;) {
        CheckRow(descending[index]);
        ids[index] = rows_.At(descending[index]);
    }
    std::unordered_set<std::int32_t> deletedIds;
    try {
        for (std::size_t index = 0; index < descending.size(); ++index) {
            NotifyViews(&MembersEditorView::RowDeleted, descending[index]);
            batch_.RegisterDeleted(ids[index]);
            modified_ = true;
            changedIds_.erase(ids[index]);
            deletedIds.insert(ids[index]);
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
    DeleteRows(inactive);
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

// The member the copy would replace in the target list: a copy queued for it before (another
// spelling of the same mailbox, from an older file), else the stored one.
bool MembersEditor::ConfirmTransfer(const Confirmation& confirm,
                                    const MemberDaemon::MemberRecord& member, Collection& target,
                                    const MemberDaemon::MemberRecord* queuedCopy)
{
    if (queuedCopy)
        return confirm(BuildRowTexts(*queuedCopy), BuildRowTexts(member));
    const std::vector<std::int32_t> ids = target.FindIdsOfMailbox(member.GetEmail());
    if (ids.empty())
        return true;
    std::unique_ptr<MemberDaemon::MemberRecord> existing = target.Load(ids.front());
    if (!existing)
        return true;
    return confirm(BuildRowTexts(*existing), BuildRowTexts(member));
}

// The copies queued for the target's list, by mailbox: written in turn at Commit, a later copy
// of a mailbox replaces an earlier one there.
MembersEditor::QueuedMailboxes MembersEditor::QueuedCopiesFor(const Collection& target) const
{
    QueuedMailboxes queued;
    for (const auto& [collection, copy] : pendingCopies_) {
        if (collection->GetOwnerId() == target.GetOwnerId())
            queued[AddressIdentity(copy->GetEmail())] = copy;
    }
    return queued;
}

// Each row taken arrives in the target whole: a copy that would replace another (the target's
// member or a copy queued before) is asked about, and a row not copied stays in this list.
void MembersEditor::TransferRows(const Confirmation& confirm, const std::vector<int>& rows,
                                 const std::shared_ptr<Collection>& target, Progress& progress,
                                 bool move)
{
    if (move) {
        CountRows();
        rowTexts_.clear();
    }
    ProgressScope scope(progress, static_cast<int>(rows.size()) / 100 + 1);
    QueuedMailboxes queued = QueuedCopiesFor(*target);
    const std::vector<int> descending = Descending(rows);
    // Each copy is queued together with its row's removal, so an error part-way loses no member.
    for (std::size_t index = 0; index < descending.size(); ++index) {
        const int row = descending[index];
        if (MemberPointer member = LoadRow(row)) {
            MemberPointer& queuedCopy = queued[AddressIdentity(member->GetEmail())];
            if (ConfirmTransfer(confirm, *member, *target, queuedCopy.get())) {
                if (move)
                    DeleteRow(row);
                pendingCopies_.emplace_back(target, CopyMemberForList(*member));
                queuedCopy = pendingCopies_.back().second;
            }
        }
        if (index % 100 == 0)
            progress.Step(1);
    }
    if (move)
        rowTexts_.clear();
}
