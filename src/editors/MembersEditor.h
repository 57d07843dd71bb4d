// The presenter of a list's subscribers: the members as numbered rows over an edit batch of the
// list's member collection, every change the Subscribers page offers (add, edit, delete, stop
// follow-ups, next follow-up, copy and move to other lists, find), the CSV export, and the one
// write of the batch when the list's sheet is confirmed. Nothing reaches the member store before
// Commit; Cancel leaves no trace, copies to other lists included.
//
// Rows: stored members in ascending id order, members added since at the end (MemberRowIds: the
// stored ids are read as rows are asked for). Row texts are built on demand and cached until a
// change.
//
// Not thread-safe: one thread at a time. The page runs the save (Commit), the export, the Adds
// of an import and the finds on a worker while no command can start and its table draws from a
// snapshot; the work of RowCountWork runs on a worker of its own.
#pragma once

#include "editors/Editor.h"
#include "editors/MemberEditor.h"
#include "editors/MemberRowIds.h"

#include "fupdaemon/FollowUpInfo.h"
#include "memberdaemon/MemberRecordCollection.h"
#include "memberdaemon/UnitOfWork.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// E-mail, first name, last name, next follow-up, status, subscribed on.
using MemberRowTexts = std::array<std::string, 6>;

class MembersEditorView {
public:
    virtual ~MembersEditorView() = default;
    virtual void SetRowCount(int) {}
    virtual void SetFollowUpNames(const std::vector<std::string>&) {}
    // Before the row goes.
    virtual void RowDeleted(int) {}
    virtual void RowFollowUpsStopped(int) {}
    virtual void RowNextFollowUpChanged(int) {}
    virtual void ShowFirstMatch(int /*row*/, int /*matchCount*/) {}
    virtual void ShowNoMatch() {}
    virtual void ShowNextMatch(int /*row*/, int /*matchesLeft*/) {}
    virtual void ShowNoMoreMatches() {}
};

class MembersEditor : public Editor<MembersEditorView> {
public:
    // Progress of the long operations; reports nothing unless overridden. A total of -1 is unknown.
    class Progress {
    public:
        virtual ~Progress() = default;
        virtual void Begin(int /*total*/) {}
        virtual void Step(int /*count*/) {}
        virtual void End() {}
    };
    // Told, after a commit, the addresses of the members it removed and added, then Flush: a
    // recorder may keep what it heard until then.
    class ActionRecorder {
    public:
        virtual ~ActionRecorder() = default;
        virtual void MemberRemoved(const std::string&) {}
        virtual void MemberAdded(const std::string&) {}
        virtual void Flush() {}
    };
    // (existing member's row texts, new member's row texts) → replace the existing member.
    using Confirmation = std::function<bool(const MemberRowTexts&, const MemberRowTexts&)>;
    using Collection = MemberDaemon::MemberRecordCollection;
    using MemberPointer = MemberDaemon::MemberRecordPointer;

    static constexpr const char* deletedRowText = "(deleted)";
    static constexpr const char* noSubscriptionText = "(no info)";

    // The follow-up info is not owned and outlives the presenter.
    MembersEditor(bool isMailingList, FupDaemon::FollowUpInfo& followUps, Collection members);
    virtual ~MembersEditor() = default;
    MembersEditor(const MembersEditor&) = delete;
    MembersEditor& operator=(const MembersEditor&) = delete;

    // Until CountRows, the rows of the stored members read so far (at least a page) and the
    // added ones.
    int GetRowCount() const { return rows_.Count(); }
    bool AreRowsCounted() const { return rows_.IsCounted(); }
    // Counts the stored members (a scan of the list's index), then tells the views the count.
    // Adding, deleting and finding count first.
    void CountRows();
    // The same count taken on a worker: RowCountWork is the count, which reads only the members
    // file and may run on any thread; TakeRowCount hands its result to the rows and the views,
    // unless the rows were counted or read anew since the work was made.
    struct RowCount {
        std::uint64_t generation = 0;
        MemberDaemon::StoredIdRange stored;
    };
    std::function<RowCount()> RowCountWork() const;
    void TakeRowCount(const RowCount& count);
    bool IsMailingList() const { return isMailingList_; }
    // Changed, new or deleted members wait in the batch (copies to other lists do not count).
    bool IsModified() const { return modified_; }
    void RefreshViews();
    // The follow-ups may have changed: texts are built again and the views get the names.
    void Reload();

    // "No such row." for a row out of range.
    MemberRowTexts GetRowTexts(int row);
    // The texts built so far, by row: what a view may draw while Commit runs on a worker.
    std::map<int, MemberRowTexts> GetCachedRowTexts() const { return rowTexts_; }
    std::size_t CachedRowCount() const { return rowTexts_.size(); }
    // Null for a row out of range or a member that cannot be loaded; never throws.
    MemberPointer GetRecord(int row);
    MemberPointer FindMemberByEmail(const std::string& email);
    Collection& GetMembers() { return members_; }
    FupDaemon::FollowUpInfo& GetFollowUpInfo() { return followUps_; }

    // An editor of the row's member that saves through Update; EditorException "Deleted
    // subscriber record." when the member cannot be loaded. The caller owns it.
    std::unique_ptr<MemberEditor> CreateMemberEditor(int row);
    // An editor of a new, empty member that saves through Insert.
    std::unique_ptr<MemberEditor> CreateNewMemberEditor();

    // The member editor's callbacks.
    virtual bool IsEmailUsedByOther(const std::string& email, const MemberPointer& member);
    virtual void Insert(MemberPointer& member);
    virtual void Update(MemberPointer& member);
    virtual std::vector<std::string> GetCustomFieldNames();

    // True when the member was added or replaced the member of the same address.
    bool Add(const Confirmation& confirm, const MemberPointer& member);
    // The same for a member the caller keeps no hold of (an import's): a new one is kept packed
    // at once, so a million of them take no object each.
    bool AddCopy(const Confirmation& confirm, const MemberDaemon::MemberValues& member);
    bool AddCopy(const Confirmation& confirm, const MemberDaemon::MemberRecord& member);
    // A run of Adds (an import) that can be taken back whole: CancelAddRun removes every member
    // Add added since BeginAddRun and puts back every member it replaced, so the rows and the
    // batch are as they were; EndAddRun keeps them. Other commands wait until the run ends.
    void BeginAddRun();
    // The stored members of the addresses the next Adds bring are read in one go (an import's
    // batch); Forget drops what was read.
    void PrefetchEmails(const std::vector<std::string>& emails) { batch_.PrefetchStoredEmails(emails); }
    void ForgetPrefetchedEmails() { batch_.ForgetPrefetchedEmails(); }
    void EndAddRun();
    void CancelAddRun();

    // The commands act on the given rows alone: another spelling of a member's mailbox (an older
    // file may hold several) is a row of its own. Copy and Move ask before a copy replaces the
    // target's member of the same mailbox or a copy queued for it before.
    void DeleteRow(int row);
    void DeleteRows(const std::vector<int>& rows, Progress& progress);
    void DeleteRows(const std::vector<int>& rows);
    void DeleteInactive(const std::vector<int>& rows, Progress& progress);
    void DeleteInactive(const std::vector<int>& rows);
    void StopFollowUps(const std::vector<int>& rows, Progress& progress);
    void StopFollowUps(const std::vector<int>& rows);
    void SetNextFollowUp(const std::string& name, const std::vector<int>& rows, Progress& progress);
    void SetNextFollowUp(const std::string& name, const std::vector<int>& rows);
    // The target must work on the same members file (all lists do).
    void CopyTo(const Confirmation& confirm, const std::vector<int>& rows,
                const std::shared_ptr<Collection>& target, Progress& progress);
    void MoveTo(const Confirmation& confirm, const std::vector<int>& rows,
                const std::shared_ptr<Collection>& target, Progress& progress);
    std::size_t PendingCopyCount() const { return pendingCopies_.size(); }

    // A find keeps its matches and tells the views the first. A progress that throws stops it
    // where it stands, and the matches of the find before stay.
    void FindByEmail(const std::string& email, Progress& progress);
    void FindByEmail(const std::string& email);
    void Search(const std::string& text, Progress& progress);
    // Tells the views the first match of the last find again, or that it had none: a find run
    // on a worker while no view listened is shown so. It reads no rows of a large list: the
    // find read them, up to its last match, so that FindNext reads none either.
    void ShowFindResults();
    void FindNext();

    // Writes the batch and the pending copies in one transaction of the members file: all of it
    // or nothing. The recorder hears of the removals and additions once they are stored.
    void Commit(Progress& progress, ActionRecorder& recorder);
    // The list's members, pending edits included, as CSV with a header line and CR LF line ends,
    // replacing the file only once it is complete. EditorException "Error saving file "<path>":
    // <reason>" when it cannot be written.
    void Export(const std::filesystem::path& path, Progress& progress);

    std::vector<std::string> GetExportHeader();
    // "No such row." for a null member.
    std::vector<std::string> GetExportRow(const MemberDaemon::MemberRecord* member,
                                          const std::vector<std::string>& customFields);

private:
    MemberRowTexts BuildRowTexts(const MemberDaemon::MemberRecord& member);
    // The rest of Add once the address is taken: the member replaces the first of `ids` if the
    // confirmation allows.
    bool Replace(const Confirmation& confirm, const std::vector<std::int32_t>& ids,
                 const MemberPointer& member);
    // A new member's row at the end, after the stored ones are counted.
    void AddRow(std::int32_t id);
    // The member of a row, for the commands: null when it cannot be loaded.
    MemberPointer LoadRow(int row);
    void CheckRow(int row) const;
    // "No such id." when the id is not among the rows.
    int RowOfId(std::int32_t id);
    // The rows over the stored members as they are now, a first page read.
    void ResetRows();
    void RegisterChanged(const MemberPointer& member);
    void ForgetFindResults(const std::unordered_set<std::int32_t>& deletedIds);
    // Pending copies by the identity of their mailbox (null: none).
    using QueuedMailboxes = std::unordered_map<std::string, MemberPointer>;
    QueuedMailboxes QueuedCopiesFor(const Collection& target) const;
    void TransferRows(const Confirmation& confirm, const std::vector<int>& rows,
                      const std::shared_ptr<Collection>& target, Progress& progress, bool move);
    bool ConfirmTransfer(const Confirmation& confirm, const MemberDaemon::MemberRecord& member,
                         Collection& target, const MemberDaemon::MemberRecord* queuedCopy);
    void WritePendingCopies(Progress& progress);
    void ExportTo(class CsvFileWriter& file, Progress& progress);

    // What CancelAddRun puts back: the rows and flag before the run, and each member a record of
    // the run replaced (null when the stored member had no pending change), in order.
    struct AddRun {
        std::size_t addedRowCount = 0;
        bool modified = false;
        std::vector<std::pair<std::int32_t, MemberPointer>> replaced;
    };
    void RememberReplaced(std::int32_t id, const MemberPointer& existing);

    Collection members_;
    FupDaemon::FollowUpInfo& followUps_;
    MemberDaemon::UnitOfWork batch_;
    MemberRowIds rows_;
    // Counts up at every new reading of the rows, so that a count of earlier rows is not taken.
    std::uint64_t rowsGeneration_ = 0;
    // Stored members registered as changed: their rows come from the batch in an export.
    std::unordered_set<std::int32_t> changedIds_;
    std::vector<std::pair<std::shared_ptr<Collection>, MemberPointer>> pendingCopies_;
    std::vector<std::int32_t> findResults_;
    int findPosition_ = 0;
    std::map<int, MemberRowTexts> rowTexts_;
    bool isMailingList_;
    bool modified_ = false;
    std::optional<AddRun> addRun_;
};

// A new record with the member's address, names, notes, active flag, opt-in headers and custom
// fields, and nothing else: no id, owner, times or follow-up state.
MembersEditor::MemberPointer CopyMemberForList(const MemberDaemon::MemberRecord& member);
// "Active" or "Inactive".
std::string MemberStatusText(const MemberDaemon::MemberRecord& member);
// The subscription date as "%Y-%m-%d", or "(no info)".
std::string SubscribedOnText(const MemberDaemon::MemberRecord& member);
