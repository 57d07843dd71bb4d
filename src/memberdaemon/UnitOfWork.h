// A batch of edits to the members of one list, written in one go. The subscriber pages and the
// follow-up scheduler fetch records through it, register new, changed and deleted members, and
// ask it questions (all ids, search, e-mail lookup, follow-up predicate) that it answers as if
// the pending edits were already stored; only the pending records are examined in memory.
//
// New records get temporary ids (-10000, -10001, ...) until Commit stores them. Every id list it
// returns is in batch order: stored ids ascending, then temporary ids in order of creation.
//
// Commit writes the whole batch in one transaction of the members file: either everything is
// stored and the batch is emptied, or (on an exception) the file is unchanged and the batch,
// temporary ids included, stays as it was, so that a retry stores each member once. Made while
// the calling thread already holds a transaction on the file, it joins that one.
//
// Used by one thread at a time; no lock. The collection must outlive the unit of work.
//
// Memory: a new record that nobody but the unit of work holds any more is kept packed
// (PackedMembers.h, on disk past its first megabyte) and made an object again when Get asks for
// it, so that an import of a million members needs a few dozen bytes of memory for each. A
// record someone else holds stays the object it is, and their changes to it are seen.
#pragma once

#include "memberdaemon/AddressIdIndex.h"
#include "memberdaemon/MemberReader.h"
#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/MemberRecordCollection.h"
#include "memberdaemon/MemberValues.h"
#include "memberdaemon/PackedMembers.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace MemberDaemon {

constexpr std::int32_t FirstTemporaryMemberId = -10000;

// Whether the id is one a unit of work gave a new record (-10000 or lower).
bool IsTemporaryMemberId(std::int32_t id);

class UnitOfWork {
public:
    using BeginCallback = std::function<void(int)>; // the number of items to come
    using StepCallback = ProgressCallback;          // items handled since the last call
    using EndCallback = std::function<void()>;
    using AddressCallback = std::function<void(const std::string&)>;

    explicit UnitOfWork(MemberRecordCollection& collection);
    UnitOfWork(const UnitOfWork&) = delete;
    UnitOfWork& operator=(const UnitOfWork&) = delete;

    // Null for a deleted id; the pending record itself for a registered id; otherwise a record
    // newly loaded from the collection (null when there is none), which is not registered.
    MemberRecordPointer Get(std::int32_t id);
    // The same for reading many records (an export): a packed new record is unpacked into a copy
    // and stays packed.
    MemberRecordPointer Peek(std::int32_t id) const;
    bool IsDeleted(std::int32_t id) const { return deletedIds_.contains(id); }
    // The new records' temporary ids in order of creation.
    std::vector<std::int32_t> GetNewIds() const;
    // Gives the record the next temporary id and registers it. Null, or a record that is pending
    // already, is refused (std::runtime_error, refused arguments).
    void RegisterNew(const MemberRecordPointer& record);
    // The same for a member the caller keeps no hold of: its values are packed at once (an
    // import's members, a million of which must not each become an object), as a modified
    // record of this batch's list whatever owner and flag the values name. Its temporary id.
    std::int32_t RegisterNewCopy(const MemberValues& values);
    // Registers a changed record under its own id, replacing an earlier pending record of that
    // id. Null, or a temporary id that is not pending, is refused.
    void RegisterDirty(const MemberRecordPointer& record);
    // A new record is forgotten entirely; a stored member is marked for deletion.
    void RegisterDeleted(std::int32_t id);
    // A stored member's registered change is dropped: it reads as stored again. Nothing happens
    // for an id without a registered change.
    void ForgetChange(std::int32_t id);

    std::vector<std::int32_t> GetIds();
    // Members of the address's mailbox (AddressIdentity); pending records by their current
    // address, stored ones as MemberRecordCollection::FindIdsOfMailbox finds them, or, where
    // prefetched, by their identity alone (candidates whose records a caller that replaces them
    // checks).
    std::vector<std::int32_t> FindIdsByEmail(std::string_view email);
    // Reads the stored members of these addresses in one go; FindIdsByEmail then answers them
    // from what was read until ForgetPrefetchedEmails or Commit. For a batch of an import, whose
    // lookups would otherwise each take the file's lock.
    void PrefetchStoredEmails(const std::vector<std::string>& emails);
    void ForgetPrefetchedEmails();
    // Members containing the text. `begin` gets the number of members to look at (counting the
    // stored ones, which a caller that knows their number spares by giving none), `step` counts
    // them, and `end` is called however the search ends. `storedIdsToLastMatch`: see
    // SqliteMemberMapper::Search; the stored members' ids whatever is pending.
    std::vector<std::int32_t> Search(const std::string& text, const BeginCallback& begin,
                                     const StepCallback& step, const EndCallback& end,
                                     std::vector<std::int32_t>* storedIdsToLastMatch = nullptr);
    // Stored members whose stored follow-up state passes, and pending records that pass.
    std::vector<std::int32_t> EnumIdsFiltered(const MemberPredicate& predicate);
    std::vector<std::string> GetCustomFieldNames();

    // Writes the batch and empties it (the temporary-id counter keeps counting). `begin` gets the
    // number of deleted ids plus pending records, `step` the writes, and `end` is called however
    // the commit ends. Only once everything is committed, `removed` is called with the address
    // of each deleted member and then `inserted` with that of each new one, in order of
    // registration; new records then carry their stored ids.
    void Commit(const BeginCallback& begin, const StepCallback& step, const EndCallback& end,
                const AddressCallback& removed, const AddressCallback& inserted);
    void CommitSilently();

protected:
    // Ids of the pending records that pass, ascending.
    std::vector<std::int32_t> EnumModifiedIdsFiltered(const MemberPredicate& predicate);

private:
    void Register(const MemberRecordPointer& record);
    bool IsNew(std::int32_t id) const;
    bool IsPending(std::int32_t id) const;
    std::size_t SlotOf(std::int32_t id) const;
    std::int32_t IdOfSlot(std::size_t slot) const;
    // The pending record of the id as the object that the batch keeps (unpacked when needed).
    MemberRecordPointer HeldRecord(std::int32_t id);
    // The pending record of the id for reading: the object, or an unpacked copy.
    MemberRecordPointer ViewRecord(std::int32_t id) const;
    // Calls `visit` with the id of every pending record in ascending id order.
    template <typename Visit> void ForEachPendingId(Visit visit) const;
    std::string RegisteredEmail(std::int32_t id) const;
    void IndexEmail(std::int32_t id, std::string_view email);
    void UnindexEmail(std::int32_t id);
    // Packs the held new records that nobody else holds any more.
    void PackUnheldRecords();
    // Sorts, drops duplicates and deleted ids, and puts the rest in batch order.
    std::vector<std::int32_t> InBatchOrder(std::vector<std::int32_t> ids) const;
    std::vector<std::int32_t> WithoutPending(std::vector<std::int32_t> ids) const;
    std::vector<std::int32_t> StoredIdsByEmail(std::string_view email);
    void WriteBatch(const std::vector<MemberRecordPointer>& changed, const StepCallback& step,
                    std::vector<std::string>& removedAddresses);
    void InsertNewRecords(const StepCallback& step);
    void Clear();

    MemberRecordCollection& collection_;
    std::set<std::int32_t> deletedIds_;
    std::map<std::int32_t, MemberRecordPointer> changed_; // stored members registered as changed
    // New records by temporary id, slot i for id firstNewId_ - i: a packed position, or one of
    // the marks below.
    std::vector<PackedMembers::Position> newSlots_;
    std::unordered_map<std::int32_t, MemberRecordPointer> heldNew_; // new records kept as objects
    std::vector<std::int32_t> packCandidates_;                     // held new ids to try packing
    std::size_t nextPackSweep_ = 0;
    PackedMembers packed_;
    std::size_t newCount_ = 0;
    std::int32_t firstNewId_ = FirstTemporaryMemberId;
    // The e-mail address under which each pending record was registered: its identity hashed in
    // the index; as text for the records kept as objects (a packed one has it packed).
    AddressIdIndex emailIndex_;
    std::unordered_map<std::int32_t, std::string> heldEmails_;
    std::int32_t nextTemporaryId_ = FirstTemporaryMemberId;
    // From PrefetchStoredEmails: the hash of every address read, ascending, and the stored ids
    // of those found, by identity.
    std::vector<std::uint64_t> prefetchedHashes_;
    std::unordered_map<std::string, std::vector<std::int32_t>> prefetched_;
    MemberValues registering_; // a new member's values while they are packed
};

} // namespace MemberDaemon
