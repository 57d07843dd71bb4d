#include "memberdaemon/UnitOfWork.h"

#include "memberdaemon/MemberRowWriter.h"

#include "sqlite3x/SqliteDatabase.h"
#include "utility/address/AddressIdentity.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"
#include "utility/text/AsciiCase.h"
#include "utility/text/Utf8.h"

#include <cstdint>

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

namespace MemberDaemon {

namespace {

// Stored ids ascending, then temporary ids in order of creation (numerically descending).
bool BatchOrderLess(std::int32_t left, std::int32_t right)
{
    bool leftTemporary = IsTemporaryMemberId(left);
    bool rightTemporary = IsTemporaryMemberId(right);
    if (leftTemporary != rightTemporary)
        return rightTemporary;
    return leftTemporary ? left > right : left < right;
}

// The follow-up state of a pending record, for predicates over members.
class PendingMemberReader : public MemberReader {
public:
    explicit PendingMemberReader(const MemberRecord& record) : record_(record) {}
    std::string GetCurrentFollowUpId() override { return record_.GetCurrentFollowUpId(); }
    bool IsFollowUpStopped() override { return record_.IsFollowUpStopped(); }

private:
    const MemberRecord& record_;
};

// Calls the end callback when the operation finishes, however it finishes. An end callback that
// throws cannot be let out of a destructor; its failure goes to the log.
class EndCall {
public:
    explicit EndCall(const UnitOfWork::EndCallback& end) : end_(end) {}
    ~EndCall()
    {
        if (!end_)
            return;
        try {
            end_();
        } catch (const std::exception& error) {
            WriteLog(LogLevel::Warning, "The end of a member batch operation failed: %s",
                     error.what());
        } catch (...) {
            WriteLog(LogLevel::Warning, "The end of a member batch operation failed.");
        }
    }
    EndCall(const EndCall&) = delete;
    EndCall& operator=(const EndCall&) = delete;

private:
    const UnitOfWork::EndCallback& end_;
};

// The ids and modified flags of the pending records kept as objects, put back unless the commit
// succeeds: the members table gives records their row ids and clears their flags as it writes
// them, and after a rollback the records must be pending again exactly as they were.
class PendingRecordStates {
public:
    void Remember(const MemberRecordPointer& record)
    {
        states_.push_back({record, record->GetId(), record->IsModified()});
    }
    ~PendingRecordStates()
    {
        if (!restore_)
            return;
        for (const State& state : states_) {
            state.record->SetId(state.id);
            state.record->SetModified(state.modified);
        }
    }
    void Keep() { restore_ = false; }

private:
    struct State {
        MemberRecordPointer record;
        std::int32_t id;
        bool modified;
    };
    std::vector<State> states_;
    bool restore_ = true;
};

constexpr PackedMembers::Position heldSlot = ~PackedMembers::Position{0}; // in heldNew_
constexpr PackedMembers::Position goneSlot = heldSlot - 1;                // registered deleted
constexpr std::size_t firstPackSweep = 64;
constexpr int insertProgressStep = 100; // new rows written between progress steps

// FNV-1a of the ASCII-lowercased bytes.
std::uint64_t LowerCaseHash(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(ToLowerAscii(c));
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The hash of the address's identity (AddressIdentity): equal for the spellings of one mailbox.
// An ASCII address's identity is its lower case, hashed without making it.
std::uint64_t EmailHash(std::string_view email)
{
    return IsAsciiText(email) ? LowerCaseHash(email) : LowerCaseHash(AddressIdentity(email));
}

bool SameEmail(std::string_view left, std::string_view right)
{
    if (!IsAsciiText(left) || !IsAsciiText(right))
        return AddressIdentity(left) == AddressIdentity(right);
    return left.size() == right.size() &&
           std::equal(left.begin(), left.end(), right.begin(),
                      [](char a, char b) { return ToLowerAscii(a) == ToLowerAscii(b); });
}

} // namespace

bool IsTemporaryMemberId(std::int32_t id)
{
    return id <= FirstTemporaryMemberId;
}

UnitOfWork::UnitOfWork(MemberRecordCollection& collection) : collection_(collection)
{
    nextPackSweep_ = firstPackSweep;
}

std::size_t UnitOfWork::SlotOf(std::int32_t id) const
{
    return static_cast<std::size_t>(std::int64_t{firstNewId_} - id);
}

std::int32_t UnitOfWork::IdOfSlot(std::size_t slot) const
{
    return static_cast<std::int32_t>(std::int64_t{firstNewId_} - static_cast<std::int64_t>(slot));
}

bool UnitOfWork::IsNew(std::int32_t id) const
{
    return IsTemporaryMemberId(id) && id <= firstNewId_ && SlotOf(id) < newSlots_.size() &&
           newSlots_[SlotOf(id)] != goneSlot;
}

bool UnitOfWork::IsPending(std::int32_t id) const
{
    return changed_.contains(id) || IsNew(id);
}

MemberRecordPointer UnitOfWork::Get(std::int32_t id)
{
    if (deletedIds_.contains(id))
        return nullptr;
    if (IsPending(id))
        return HeldRecord(id);
    return MemberRecordPointer(collection_.Load(id));
}

MemberRecordPointer UnitOfWork::Peek(std::int32_t id) const
{
    if (deletedIds_.contains(id))
        return nullptr;
    if (IsPending(id))
        return ViewRecord(id);
    return MemberRecordPointer(collection_.Load(id));
}

std::vector<std::int32_t> UnitOfWork::GetNewIds() const
{
    std::vector<std::int32_t> ids;
    ids.reserve(newCount_);
    for (std::size_t slot = 0; slot < newSlots_.size(); ++slot)
        if (newSlots_[slot] != goneSlot)
            ids.push_back(IdOfSlot(slot));
    return ids;
}

MemberRecordPointer UnitOfWork::HeldRecord(std::int32_t id)
{
    if (auto changed = changed_.find(id); changed != changed_.end())
        return changed->second;
    PackedMembers::Position& slot = newSlots_[SlotOf(id)];
    if (slot == heldSlot)
        return heldNew_.at(id);
    // Handed out, it is an object again: whoever gets it may change it.
    MemberRecordPointer record(packed_.Unpack(slot, collection_.GetOwnerId()));
    record->SetId(id);
    heldEmails_[id] = record->GetEmail();
    heldNew_[id] = record;
    slot = heldSlot;
    packCandidates_.push_back(id);
    return record;
}

MemberRecordPointer UnitOfWork::ViewRecord(std::int32_t id) const
{
    if (auto changed = changed_.find(id); changed != changed_.end())
        return changed->second;
    PackedMembers::Position slot = newSlots_[SlotOf(id)];
    if (slot == heldSlot)
        return heldNew_.at(id);
    MemberRecordPointer record(packed_.Unpack(slot, collection_.GetOwnerId()));
    record->SetId(id);
    return record;
}

// New ids are negative and come first, the newest first; then the stored ones.
template <typename Visit> void UnitOfWork::ForEachPendingId(Visit visit) const
{
    for (std::size_t slot = newSlots_.size(); slot-- > 0;)
        if (newSlots_[slot] != goneSlot)
            visit(IdOfSlot(slot));
    for (const auto& entry : changed_)
        visit(entry.first);
}

void UnitOfWork::RegisterNew(const MemberRecordPointer& record)
{
    if (!record)
        throw std::runtime_error(InvalidArgumentsText());
    auto held = heldNew_.find(record->GetId());
    auto changed = changed_.find(record->GetId());
    bool pendingAlready = (held != heldNew_.end() && held->second == record) ||
                          (changed != changed_.end() && changed->second == record);
    if (pendingAlready)
        throw std::runtime_error(InvalidArgumentsText()); // it would be inserted twice
    if (newSlots_.empty())
        firstNewId_ = nextTemporaryId_;
    record->SetId(nextTemporaryId_--);
    newSlots_.push_back(heldSlot);
    ++newCount_;
    Register(record);
    PackUnheldRecords();
}

// Packed before anything else changes, so a full pack store leaves the batch as it was.
std::int32_t UnitOfWork::RegisterNewCopy(const MemberValues& values)
{
    const std::string& owner = collection_.GetOwnerId();
    registering_ = values;
    registering_.ownerId = owner;
    registering_.modified = true;
    const std::int32_t id = nextTemporaryId_;
    const PackedMembers::Position position = packed_.Add(registering_, owner);
    if (newSlots_.empty())
        firstNewId_ = id;
    --nextTemporaryId_;
    newSlots_.push_back(position);
    ++newCount_;
    IndexEmail(id, values.email);
    return id;
}

void UnitOfWork::RegisterDirty(const MemberRecordPointer& record)
{
    if (!record)
        throw std::runtime_error(InvalidArgumentsText());
    if (IsTemporaryMemberId(record->GetId()) && !IsNew(record->GetId()))
        throw std::runtime_error(InvalidArgumentsText()); // no row would ever receive it
    Register(record);
}

void UnitOfWork::RegisterDeleted(std::int32_t id)
{
    if (!IsNew(id)) {
        deletedIds_.insert(id);
        return;
    }
    UnindexEmail(id);
    heldNew_.erase(id);
    heldEmails_.erase(id);
    newSlots_[SlotOf(id)] = goneSlot;
    --newCount_;
}

void UnitOfWork::ForgetChange(std::int32_t id)
{
    if (!changed_.contains(id))
        return;
    UnindexEmail(id);
    heldEmails_.erase(id);
    changed_.erase(id);
}

void UnitOfWork::Register(const MemberRecordPointer& record)
{
    record->SetOwnerId(collection_.GetOwnerId());
    std::int32_t id = record->GetId();
    bool indexed = heldEmails_.contains(id) || (IsNew(id) && newSlots_[SlotOf(id)] != heldSlot);
    if (indexed)
        UnindexEmail(id);
    if (IsTemporaryMemberId(id)) {
        newSlots_[SlotOf(id)] = heldSlot;
        heldNew_[id] = record;
        packCandidates_.push_back(id);
    } else {
        changed_[id] = record;
    }
    heldEmails_[id] = record->GetEmail();
    IndexEmail(id, record->GetEmail());
}

std::string UnitOfWork::RegisteredEmail(std::int32_t id) const
{
    if (auto held = heldEmails_.find(id); held != heldEmails_.end())
        return held->second;
    return packed_.Email(newSlots_[SlotOf(id)]);
}

void UnitOfWork::IndexEmail(std::int32_t id, std::string_view email)
{
    emailIndex_.Add(EmailHash(email), id);
}

void UnitOfWork::UnindexEmail(std::int32_t id)
{
    emailIndex_.Remove(EmailHash(RegisteredEmail(id)), id);
}

// A record is packed once the caller has let go of it and its address is still the one it was
// registered under. The sweep runs when the candidates have doubled, so each registration costs
// a constant share of it.
void UnitOfWork::PackUnheldRecords()
{
    if (packCandidates_.size() < nextPackSweep_)
        return;
    std::vector<std::int32_t> stillHeld;
    for (std::int32_t id : packCandidates_) {
        auto held = heldNew_.find(id);
        if (held == heldNew_.end())
            continue; // packed or deleted already
        auto email = heldEmails_.find(id);
        if (held->second.use_count() != 1 || held->second->GetEmail() != email->second) {
            stillHeld.push_back(id);
            continue;
        }
        newSlots_[SlotOf(id)] = packed_.Add(*held->second, collection_.GetOwnerId());
        heldNew_.erase(held);
        heldEmails_.erase(email);
    }
    std::sort(stillHeld.begin(), stillHeld.end());
    stillHeld.erase(std::unique(stillHeld.begin(), stillHeld.end()), stillHeld.end());
    packCandidates_ = std::move(stillHeld);
    nextPackSweep_ = std::max(firstPackSweep, 2 * packCandidates_.size());
}

std::vector<std::int32_t> UnitOfWork::InBatchOrder(std::vector<std::int32_t> ids) const
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::erase_if(ids, [this](std::int32_t id) { return deletedIds_.contains(id); });
    std::sort(ids.begin(), ids.end(), BatchOrderLess);
    return ids;
}

// A pending record's stored values may be outdated; the record answers for itself.
std::vector<std::int32_t> UnitOfWork::WithoutPending(std::vector<std::int32_t> ids) const
{
    std::erase_if(ids, [this](std::int32_t id) { return changed_.contains(id); });
    return ids;
}

std::vector<std::int32_t> UnitOfWork::GetIds()
{
    std::vector<std::int32_t> ids = collection_.GetIds();
    const std::vector<std::int32_t> added = GetNewIds();
    ids.insert(ids.end(), added.begin(), added.end());
    return InBatchOrder(std::move(ids));
}

// Only the addresses found keep their text: most of an import's are new.
void UnitOfWork::PrefetchStoredEmails(const std::vector<std::string>& emails)
{
    std::vector<std::vector<std::int32_t>> found = collection_.FindIdsByEmails(emails);
    ForgetPrefetchedEmails();
    for (std::size_t index = 0; index < emails.size(); ++index) {
        prefetchedHashes_.push_back(EmailHash(emails[index]));
        if (!found[index].empty())
            prefetched_[AddressIdentity(emails[index])] = std::move(found[index]);
    }
    std::sort(prefetchedHashes_.begin(), prefetchedHashes_.end());
}

void UnitOfWork::ForgetPrefetchedEmails()
{
    prefetchedHashes_.clear();
    prefetched_.clear();
}

// An address sharing its 64-bit hash with a prefetched one by chance would read as not stored.
// A prefetched batch's rows are candidates by their identity alone (its lookups read no row);
// one looked up alone is read, and proven by its own address.
std::vector<std::int32_t> UnitOfWork::StoredIdsByEmail(std::string_view email)
{
    if (std::binary_search(prefetchedHashes_.begin(), prefetchedHashes_.end(), EmailHash(email))) {
        if (prefetched_.empty())
            return {};
        auto found = prefetched_.find(AddressIdentity(email));
        return found == prefetched_.end() ? std::vector<std::int32_t>() : found->second;
    }
    return collection_.FindIdsOfMailbox(std::string(email));
}

std::vector<std::int32_t> UnitOfWork::FindIdsByEmail(std::string_view email)
{
    std::vector<std::int32_t> ids = WithoutPending(StoredIdsByEmail(email));
    emailIndex_.ForEach(EmailHash(email), [&](std::int32_t id) {
        if (SameEmail(RegisteredEmail(id), email))
            ids.push_back(id);
    });
    return InBatchOrder(std::move(ids));
}

std::vector<std::int32_t> UnitOfWork::Search(const std::string& text, const BeginCallback& begin,
                                             const StepCallback& step, const EndCallback& end,
                                             std::vector<std::int32_t>* storedIdsToLastMatch)
{
    if (begin)
        begin(static_cast<int>(changed_.size() + newCount_ +
                               static_cast<std::size_t>(collection_.Count())));
    EndCall endCall(end);
    std::vector<std::int32_t> ids =
        WithoutPending(collection_.Search(text, step, storedIdsToLastMatch));
    ForEachPendingId([&](std::int32_t id) {
        if (ViewRecord(id)->Matches(text))
            ids.push_back(id);
        if (step)
            step(1);
    });
    return InBatchOrder(std::move(ids));
}

std::vector<std::int32_t> UnitOfWork::EnumIdsFiltered(const MemberPredicate& predicate)
{
    std::vector<std::int32_t> stored = collection_.EnumIdsFiltered(predicate);
    std::sort(stored.begin(), stored.end());
    std::vector<std::int32_t> pending = EnumModifiedIdsFiltered(predicate);
    std::vector<std::int32_t> ids;
    std::set_union(stored.begin(), stored.end(), pending.begin(), pending.end(),
                   std::back_inserter(ids));
    return InBatchOrder(std::move(ids));
}

std::vector<std::int32_t> UnitOfWork::EnumModifiedIdsFiltered(const MemberPredicate& predicate)
{
    std::vector<std::int32_t> ids;
    ForEachPendingId([&](std::int32_t id) {
        MemberRecordPointer record = ViewRecord(id);
        PendingMemberReader reader(*record);
        if (predicate(reader))
            ids.push_back(id);
    });
    return ids;
}

std::vector<std::string> UnitOfWork::GetCustomFieldNames()
{
    return collection_.GetCustomFieldNames();
}

void UnitOfWork::Commit(const BeginCallback& begin, const StepCallback& step,
                        const EndCallback& end, const AddressCallback& removed,
                        const AddressCallback& inserted)
{
    if (begin)
        begin(static_cast<int>(deletedIds_.size() + changed_.size() + newCount_));
    EndCall endCall(end);
    std::vector<MemberRecordPointer> changed;
    for (const auto& entry : changed_)
        changed.push_back(entry.second);

    std::vector<std::string> removedAddresses;
    {
        PendingRecordStates states;
        for (const auto& record : changed)
            states.Remember(record);
        for (const auto& entry : heldNew_)
            states.Remember(entry.second);
        WriteBatch(changed, step, removedAddresses);
        states.Keep();
    }
    // Emptied before the callbacks run: the batch is stored, and a callback that throws must not
    // leave it to be stored again. The new records are moved out for the inserted callbacks.
    std::vector<PackedMembers::Position> newSlots = std::move(newSlots_);
    auto heldNew = std::move(heldNew_);
    PackedMembers packed = std::move(packed_);
    std::int32_t firstNewId = firstNewId_;
    Clear();
    auto idOfSlot = [firstNewId](std::size_t slot) {
        return static_cast<std::int32_t>(std::int64_t{firstNewId} - static_cast<std::int64_t>(slot));
    };
    for (const std::string& address : removedAddresses) {
        if (removed)
            removed(address);
    }
    for (std::size_t slot = 0; slot < newSlots.size() && inserted; ++slot) {
        if (newSlots[slot] == goneSlot)
            continue;
        std::int32_t id = idOfSlot(slot);
        inserted(newSlots[slot] == heldSlot ? heldNew.at(id)->GetEmail()
                                            : packed.Email(newSlots[slot]));
    }
}

void UnitOfWork::CommitSilently()
{
    Commit({}, {}, {}, {}, {});
}

// The addresses of the deleted members are read inside the transaction, just before their rows
// go, and handed out only after the commit.
void UnitOfWork::WriteBatch(const std::vector<MemberRecordPointer>& changed,
                            const StepCallback& step, std::vector<std::string>& removedAddresses)
{
    SqliteDatabase::ScopedTransaction transaction(collection_.GetMapper().GetDatabase());
    if (!changed.empty())
        collection_.UpdateMany(changed, step);
    InsertNewRecords(step);
    std::vector<std::int32_t> deleted(deletedIds_.begin(), deletedIds_.end());
    for (std::int32_t id : deleted) {
        if (std::unique_ptr<MemberRecord> member = collection_.Load(id))
            removedAddresses.push_back(member->GetEmail());
    }
    if (!deleted.empty())
        collection_.DeleteMany(deleted, step);
    transaction.Commit();
}

// In order of creation, each straight from where it waits: the packed records between two kept
// as objects go in by one statement (MemberRowWriter::InsertAll) without becoming objects. The
// rows join the caller's transaction; their progress goes in steps of a hundred.
void UnitOfWork::InsertNewRecords(const StepCallback& step)
{
    MemberRowWriter writer(collection_.GetMapper());
    const std::string& owner = collection_.GetOwnerId();
    int unreported = 0;
    auto stepOne = [&] {
        if (++unreported < insertProgressStep)
            return;
        if (step)
            step(unreported);
        unreported = 0;
    };
    std::size_t slot = 0;
    auto nextPacked = [&](MemberValues& values) {
        while (slot < newSlots_.size() && newSlots_[slot] == goneSlot)
            ++slot;
        if (slot == newSlots_.size() || newSlots_[slot] == heldSlot)
            return false;
        packed_.Read(newSlots_[slot++], owner, values);
        values.ownerId = owner;
        stepOne();
        return true;
    };
    MemberValues values;
    while (slot < newSlots_.size()) {
        if (newSlots_[slot] == goneSlot) {
            ++slot;
        } else if (newSlots_[slot] == heldSlot) {
            const MemberRecordPointer& record = heldNew_.at(IdOfSlot(slot++));
            record->SetOwnerId(owner);
            ViewMemberRecord(*record, values);
            record->SetId(writer.Insert(values));
            record->SetModified(false);
            stepOne();
        } else {
            writer.InsertAll(nextPacked);
        }
    }
    if (unreported > 0 && step)
        step(unreported);
}

void UnitOfWork::Clear()
{
    deletedIds_.clear();
    changed_.clear();
    newSlots_.clear();
    heldNew_.clear();
    packCandidates_.clear();
    nextPackSweep_ = firstPackSweep;
    packed_.Clear();
    newCount_ = 0;
    firstNewId_ = nextTemporaryId_;
    emailIndex_.Clear();
    heldEmails_.clear();
    ForgetPrefetchedEmails();
}

} // namespace MemberDaemon
