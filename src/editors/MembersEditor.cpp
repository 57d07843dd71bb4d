// Rows, row texts, the member editor's callbacks and Add.
#include "editors/MembersEditor.h"

#include "editors/EditorException.h"

#include "memberdaemon/AddressKeys.h"
#include "utility/address/AddressIdentity.h"

#include <boost/date_time/gregorian/gregorian.hpp>

#include <algorithm>
#include <exception>

using MemberDaemon::MemberRecord;

// Shows members as numbered rows: rows_ turns a row into an id, batch_ turns the id into a record,
// and rowTexts_ caches the six texts built from that record. Edits, additions and replacements are
// registered in the batch and drop the cached texts. A new row needs the stored rows counted
// first, so Insert and AddCopy call CountRows before AddRow. Between BeginAddRun and EndAddRun
// each replacement leaves an entry in addRun_, from which CancelAddRun restores the earlier state.
MembersEditor::MembersEditor(bool isMailingList, FupDaemon::FollowUpInfo& followUps,
                             Collection members)
    : members_(std::move(members)), followUps_(followUps), batch_(members_),
      isMailingList_(isMailingList)
{
    // A row another program stored meanwhile under an id no row can show would hide the list.
    members_.GetMapper().GiveHeldIdsToRowsStoredSince();
    ResetRows();
}

void MembersEditor::ResetRows()
{
    // A count still running on a worker carries the old number, so TakeRowCount drops it once the
    // rows are read anew.
    ++rowsGeneration_;
    rows_.Reset(
        [this](std::int32_t afterId, int limit) { return members_.GetIdsAfter(afterId, limit); },
        [this](std::int32_t afterId, bool fromEnd, int skip, int limit) {
            return members_.GetIdsSkipping(afterId, fromEnd, skip, limit);
        });
}

void MembersEditor::CountRows()
{
    if (rows_.IsCounted())
        return;
    // Passing the current generation makes the check in TakeRowCount succeed, so both ways of
    // counting store the result and tell the views in one place.
    TakeRowCount({rowsGeneration_, members_.CountWithLastId()});
}

std::function<MembersEditor::RowCount()> MembersEditor::RowCountWork() const
{
    // The closure holds its own collection and generation and no pointer to the presenter, so a
    // worker can run it without touching the presenter's fields.
    return [members = members_, generation = rowsGeneration_]() mutable {
        return RowCount{generation, members.CountWithLastId()};
    };
}

void MembersEditor::TakeRowCount(const RowCount& count)
{
    // A count made at generation 1 and delivered after ResetRows has moved on to 2 is ignored, as
    // is one that arrives after CountRows has already counted.
    if (rows_.IsCounted() || count.generation != rowsGeneration_)
        return;
    rows_.SetStoredCount(static_cast<int>(count.stored.count), count.stored.lastId);
    NotifyViews(&MembersEditorView::SetRowCount, GetRowCount());
}

void MembersEditor::RefreshViews()
{
    NotifyViews(&MembersEditorView::SetRowCount, GetRowCount());
    NotifyViews(&MembersEditorView::SetFollowUpNames, followUps_.GetFollowUpNames());
}

void MembersEditor::Reload()
{
    // The fourth text of a row is a follow-up name, so texts cached before the follow-ups changed
    // could show an old one.
    rowTexts_.clear();
    NotifyViews(&MembersEditorView::SetFollowUpNames, followUps_.GetFollowUpNames());
}

void MembersEditor::CheckRow(int row) const
{
    if (row < 0 || row >= GetRowCount())
        throw EditorException("No such row.");
}

MemberRowTexts MembersEditor::GetRowTexts(int row)
{
    // GetRecord returns null for a bad row as well as for a failed load, so without this check a
    // row out of range would read as "(deleted)".
    CheckRow(row);
    auto cached = rowTexts_.find(row);
    if (cached != rowTexts_.end())
        return cached->second;
    MemberPointer member = GetRecord(row);
    MemberRowTexts texts{deletedRowText, "", "", "", "", ""};
    if (member)
        texts = BuildRowTexts(*member);
    // The "(deleted)" texts are cached too: a member that failed to load is not tried again until
    // the cache is cleared.
    rowTexts_.emplace(row, texts);
    return texts;
}

MemberRowTexts MembersEditor::BuildRowTexts(const MemberRecord& member)
{
    const std::string next = member.IsFollowUpStopped() ? followUps_.NoneText()
                                                        : followUps_.GetNextFollowUpName(member);
    // Views read these by position, so the order must stay that of the MemberRowTexts columns.
    return {member.GetEmail(),    member.GetFirstName(),   member.GetLastName(),
            next,                 MemberStatusText(member), SubscribedOnText(member)};
}

MembersEditor::MemberPointer MembersEditor::GetRecord(int row)
{
    if (row < 0 || row >= GetRowCount())
        return nullptr;
    try {
        const std::int32_t id = rows_.At(row);
        MemberPointer member = id == MemberRowIds::kNoId ? nullptr : batch_.Get(id);
        // Thrown only to reach the handler below, so a missing id, a missing record and a failed
        // read all end as null.
        if (!member)
            throw EditorException("Record not found.");
        return member;
    } catch (const std::exception&) {
        return nullptr;
    }
}

MembersEditor::MemberPointer MembersEditor::LoadRow(int row)
{
    // A bad row throws while a member that cannot be loaded gives null, which lets the command
    // loops skip that member and carry on.
    CheckRow(row);
    return GetRecord(row);
}

MembersEditor::MemberPointer MembersEditor::FindMemberByEmail(const std::string& email)
{
    // An id that gives no record or fails to load is passed over, so one bad row does not hide a
    // loadable member with the same address.
    for (std::int32_t id : batch_.FindIdsByEmail(email)) {
        try {
            if (MemberPointer member = batch_.Get(id))
                return member;
        } catch (const std::exception&) {
        }
    }
    return nullptr;
}

int MembersEditor::RowOfId(std::int32_t id)
{
    const int row = rows_.RowOf(id);
    if (row < 0)
        throw EditorException("No such id.");
    return row;
}

std::unique_ptr<MemberEditor> MembersEditor::CreateMemberEditor(int row)
{
    // A row out of range also comes back null here and gets the same message as a lost record.
    MemberPointer member = GetRecord(row);
    if (!member)
        throw EditorException("Deleted subscriber record.");
    // The callbacks capture this presenter, so it must outlive the editor even though the caller
    // owns the editor.
    return std::make_unique<MemberEditor>(
        [this](const std::string& email, const MemberPointer& record) {
            return IsEmailUsedByOther(email, record);
        },
        [this] { return GetCustomFieldNames(); }, [this](MemberPointer& record) { Update(record); },
        isMailingList_, followUps_, member);
}

std::unique_ptr<MemberEditor> MembersEditor::CreateNewMemberEditor()
{
    // The new record is in neither the batch nor the rows until the editor calls Insert.
    return std::make_unique<MemberEditor>(
        [this](const std::string& email, const MemberPointer& record) {
            return IsEmailUsedByOther(email, record);
        },
        [this] { return GetCustomFieldNames(); }, [this](MemberPointer& record) { Insert(record); },
        isMailingList_, followUps_, std::make_shared<MemberRecord>());
}

bool MembersEditor::IsEmailUsedByOther(const std::string& email, const MemberPointer& member)
{
    // A member's own row is no conflict: for own id 5, found ids {5} give false and {5, 9} give
    // true. With no member the own id is 0.
    const std::int32_t ownId = member ? member->GetId() : 0;
    for (std::int32_t id : batch_.FindIdsByEmail(email)) {
        if (id != ownId)
            return true;
    }
    return false;
}

void MembersEditor::Insert(MemberPointer& member)
{
    CountRows(); // an added row goes after every stored one
    batch_.RegisterNew(member);
    // The id is read after RegisterNew, so the row gets the id the record has once it is in the
    // batch.
    AddRow(member->GetId());
}

// Callers must have counted the rows: with 1000 stored rows and none added, the new member becomes
// row 1000.
void MembersEditor::AddRow(std::int32_t id)
{
    rowTexts_.clear();
    modified_ = true;
    rows_.Add(id);
    NotifyViews(&MembersEditorView::SetRowCount, GetRowCount());
}

void MembersEditor::Update(MemberPointer& member)
{
    // The record tells its id but not its row, so the whole cache goes rather than one entry.
    rowTexts_.clear();
    RegisterChanged(member);
}

void MembersEditor::RegisterChanged(const MemberPointer& member)
{
    batch_.RegisterDirty(member);
    modified_ = true;
    // Members added in this batch stay out of changedIds_, which RememberReplaced reads to tell
    // whether a stored member already had a pending change.
    if (!MemberDaemon::IsTemporaryMemberId(member->GetId()))
        changedIds_.insert(member->GetId());
}

std::vector<std::string> MembersEditor::GetCustomFieldNames()
{
    return batch_.GetCustomFieldNames();
}

// The batch finds pending duplicates through its hash of lower-cased addresses, so an import
// of many members stays linear.
bool MembersEditor::Add(const Confirmation& confirm, const MemberPointer& member)
{
    if (!member)
        throw EditorException("Invalid argument passed to MembersEditor::Add.");
    const std::vector<std::int32_t> ids = batch_.FindIdsByEmail(member->GetEmail());
    if (!ids.empty())
        return Replace(confirm, ids, member);
    // Insert wants a pointer it may change, so it gets a copy of the pointer; the record behind it
    // is still the caller's.
    MemberPointer added = member;
    Insert(added);
    return true;
}

bool MembersEditor::AddCopy(const Confirmation& confirm, const MemberDaemon::MemberValues& member)
{
    const std::vector<std::int32_t> ids = batch_.FindIdsByEmail(member.email);
    // A full record is built only when the address is taken, because Replace has to show it and
    // register it.
    if (!ids.empty())
        return Replace(confirm, ids, MemberDaemon::MakeMemberRecord(member));
    CountRows(); // an added row goes after every stored one
    AddRow(batch_.RegisterNewCopy(member));
    return true;
}

bool MembersEditor::AddCopy(const Confirmation& confirm, const MemberRecord& member)
{
    MemberDaemon::MemberValues values;
    MemberDaemon::ViewMemberRecord(member, values);
    return AddCopy(confirm, values);
}

// The first in batch order whose own address is of the member's mailbox: a stored member before
// one added in this batch. A row found under an identity that its address does not give (another
// program wrote it) is another member's: none left, the member is added. The replacing record is
// written only where the row's address is still of the mailbox then (MemberRecord::GetChosenFor).
bool MembersEditor::Replace(const Confirmation& confirm, const std::vector<std::int32_t>& ids,
                            const MemberPointer& member)
{
    const std::string identity = AddressIdentity(member->GetEmail());
    for (std::int32_t existingId : ids) {
        MemberPointer existing = batch_.Get(existingId);
        // A row that gives no record is not skipped: it counts as the match and is offered for
        // replacement as "(deleted)".
        if (existing && !MemberDaemon::AddressHasIdentity(existing->GetEmail(), identity))
            continue;
        const MemberRowTexts existingTexts = existing ? BuildRowTexts(*existing)
                                                      : MemberRowTexts{deletedRowText, "", "",
                                                                       "", "", ""};
        // Only the first matching row is asked about, and a refusal returns before anything has
        // changed.
        if (!confirm(existingTexts, BuildRowTexts(*member)))
            return false;
        // Must come before RegisterChanged, which puts the id into changedIds_ and would make an
        // untouched stored member look as if it had a pending change.
        RememberReplaced(existingId, existing);
        // Taking over the existing id puts the new record in the old one's row, so the row count
        // stays the same and no row is added.
        member->SetId(existingId);
        member->SetChosenFor(identity);
        RegisterChanged(member);
        rowTexts_.clear();
        return true;
    }
    // Reached when every id found belongs to another mailbox, for example a single row whose own
    // address gives a different identity.
    MemberPointer added = member;
    Insert(added);
    return true;
}

void MembersEditor::BeginAddRun()
{
    addRun_ = AddRun{rows_.AddedCount(), modified_, {}};
}

void MembersEditor::EndAddRun()
{
    addRun_.reset();
}

// A member added before the run and replaced in it is pending under its own id: the record it
// had goes back. A stored member without a change of its own reads as stored again. Members the
// run added sit at the end of the rows and are forgotten.
void MembersEditor::RememberReplaced(std::int32_t id, const MemberPointer& existing)
{
    if (!addRun_)
        return;
    // Temporary ids count down, so the run's own are those from its first one on.
    const bool addedInRun = MemberDaemon::IsTemporaryMemberId(id) &&
                            rows_.AddedCount() > addRun_->addedRowCount &&
                            id <= rows_.AddedAt(addRun_->addedRowCount);
    // With two members added before the run, AddedAt(2) is the run's first id, and a temporary id
    // at or below it is the run's own. CancelAddRun deletes such members, so they need no entry.
    if (addedInRun)
        return;
    const bool pending = MemberDaemon::IsTemporaryMemberId(id) || changedIds_.contains(id);
    addRun_->replaced.emplace_back(id, pending ? existing : nullptr);
}

void MembersEditor::CancelAddRun()
{
    if (!addRun_)
        return;
    AddRun run = std::move(*addRun_);
    // Moving from an optional leaves it engaged, so it is reset explicitly; the run is then over
    // even if a step below throws.
    addRun_.reset();
    // Newest first, because one member may be replaced twice. A stored, unchanged member 12 leaves
    // (12, null) and then (12, first replacement); going backwards ends with ForgetChange, while
    // going forwards would leave the first replacement pending.
    for (auto entry = run.replaced.rbegin(); entry != run.replaced.rend(); ++entry) {
        const auto& [id, previous] = *entry;
        if (previous) {
            // The batch is called directly because a stored member with an earlier change is still
            // in changedIds_, and modified_ is restored below.
            batch_.RegisterDirty(previous);
        } else {
            batch_.ForgetChange(id);
            changedIds_.erase(id);
        }
    }
    for (std::size_t added = run.addedRowCount; added < rows_.AddedCount(); ++added)
        batch_.RegisterDeleted(rows_.AddedAt(added));
    // Follows the loop above, which still needs the ids of the rows cut off here.
    rows_.KeepAdded(run.addedRowCount);
    // A list without changes before the run reads as unmodified again, although each Add had set
    // the flag.
    modified_ = run.modified;
    rowTexts_.clear();
    NotifyViews(&MembersEditorView::SetRowCount, GetRowCount());
}

MembersEditor::MemberPointer CopyMemberForList(const MemberRecord& member)
{
    // A separate record, so later edits to the row's member do not reach a copy already waiting in
    // pendingCopies_.
    auto copy = std::make_shared<MemberRecord>();
    copy->SetEmail(member.GetEmail());
    copy->SetFirstName(member.GetFirstName());
    copy->SetMiddleName(member.GetMiddleName());
    copy->SetLastName(member.GetLastName());
    copy->SetNotes(member.GetNotes());
    copy->SetActive(member.IsActive());
    copy->SetOptInHeaders(member.GetOptInHeaders());
    for (const auto& [name, value] : member.GetCustomFields())
        copy->SetCustomField(name, value);
    return copy;
}

std::string MemberStatusText(const MemberRecord& member)
{
    return member.IsActive() ? "Active" : "Inactive";
}

std::string SubscribedOnText(const MemberRecord& member)
{
    const boost::posix_time::ptime subscribed = member.GetSubscribedAt();
    // A special value such as not_a_date_time has no calendar day and would otherwise be printed
    // as Boost's name for it.
    if (subscribed.is_special())
        return MembersEditor::noSubscriptionText;
    // The time of day is dropped without any zone conversion, so 00:01 and 23:59 of one day give
    // the same text.
    return boost::gregorian::to_iso_extended_string(subscribed.date());
}
