#include "memberdaemon/UnitOfWork.h"

#include "sqlite3x/SqliteDatabase.h"
#include "utility/text/AsciiCase.h"
#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"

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

// The ids and modified flags of the pending records, put back unless the commit succeeds: the
// members table gives records their row ids and clears their flags as it writes them, and after
// a rollback the records must be pending again exactly as they were.
class PendingRecordStates {
public:
    explicit PendingRecordStates(const std::map<std::int32_t, MemberRecordPointer>& records)
    {
        for (const auto& [id, record] : records)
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
    PendingRecordStates(const PendingRecordStates&) = delete;
    PendingRecordStates& operator=(const PendingRecordStates&) = delete;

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

} // namespace

bool IsTemporaryMemberId(std::int32_t id)
{
    return id <= FirstTemporaryMemberId;
}

bool UnitOfWork::EmailLess::operator()(const std::string& left, const std::string& right) const
{
    auto folded = [](char c) { return static_cast<unsigned char>(ToLowerAscii(c)); };
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [&](char a, char b) { return folded(a) < folded(b); });
}

UnitOfWork::UnitOfWork(MemberRecordCollection& collection) : collection_(collection) {}

MemberRecordPointer UnitOfWork::Get(std::int32_t id)
{
    if (deletedIds_.contains(id))
        return nullptr;
    if (auto pending = identityMap_.find(id); pending != identityMap_.end())
        return pending->second;
    return MemberRecordPointer(collection_.Load(id));
}

void UnitOfWork::RegisterNew(const MemberRecordPointer& record)
{
    if (!record)
        throw std::runtime_error(InvalidArgumentsText());
    auto pending = identityMap_.find(record->GetId());
    if (pending != identityMap_.end() && pending->second == record)
        throw std::runtime_error(InvalidArgumentsText()); // it would be inserted twice
    record->SetId(nextTemporaryId_--);
    newIds_.insert(record->GetId());
    Register(record);
}

void UnitOfWork::RegisterDirty(const MemberRecordPointer& record)
{
    if (!record)
        throw std::runtime_error(InvalidArgumentsText());
    if (IsTemporaryMemberId(record->GetId()) && !newIds_.contains(record->GetId()))
        throw std::runtime_error(InvalidArgumentsText()); // no row would ever receive it
    Register(record);
}

void UnitOfWork::RegisterDeleted(std::int32_t id)
{
    if (!newIds_.contains(id)) {
        deletedIds_.insert(id);
        return;
    }
    newIds_.erase(id);
    auto pending = identityMap_.find(id);
    if (pending != identityMap_.end()) {
        UnindexEmail(*pending->second);
        identityMap_.erase(pending);
    }
}

void UnitOfWork::Register(const MemberRecordPointer& record)
{
    record->SetOwnerId(collection_.GetOwnerId());
    std::int32_t id = record->GetId();
    if (IsPending(id))
        UnindexEmail(*record);
    identityMap_[id] = record;
    emailIndex_.emplace(record->GetEmail(), id);
}

// The entry is looked for under the record's current address first; an address changed since
// registration leaves the entry under the old one, found by a scan.
void UnitOfWork::UnindexEmail(const MemberRecord& record)
{
    std::int32_t id = record.GetId();
    auto [first, last] = emailIndex_.equal_range(record.GetEmail());
    auto found = std::find_if(first, last, [id](const auto& entry) { return entry.second == id; });
    if (found == last) {
        found = std::find_if(emailIndex_.begin(), emailIndex_.end(),
                             [id](const auto& entry) { return entry.second == id; });
    }
    if (found != emailIndex_.end())
        emailIndex_.erase(found);
}

bool UnitOfWork::IsPending(std::int32_t id) const
{
    return identityMap_.contains(id);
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
    std::erase_if(ids, [this](std::int32_t id) { return IsPending(id); });
    return ids;
}

std::vector<std::int32_t> UnitOfWork::GetIds()
{
    std::vector<std::int32_t> ids = collection_.GetIds();
    ids.insert(ids.end(), newIds_.begin(), newIds_.end());
    return InBatchOrder(std::move(ids));
}

std::vector<std::int32_t> UnitOfWork::FindIdsByEmail(const std::string& email)
{
    std::vector<std::int32_t> ids = WithoutPending(collection_.FindIdsByEmail(email));
    auto [first, last] = emailIndex_.equal_range(email);
    for (auto entry = first; entry != last; ++entry)
        ids.push_back(entry->second);
    return InBatchOrder(std::move(ids));
}

std::vector<std::int32_t> UnitOfWork::Search(const std::string& text, const BeginCallback& begin,
                                             const StepCallback& step, const EndCallback& end)
{
    if (begin)
        begin(static_cast<int>(identityMap_.size() + collection_.GetIds().size()));
    EndCall endCall(end);
    std::vector<std::int32_t> ids = WithoutPending(collection_.Search(text, step));
    for (const auto& [id, record] : identityMap_) {
        if (record->Matches(text))
            ids.push_back(id);
        if (step)
            step(1);
    }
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
    for (const auto& [id, record] : identityMap_) {
        PendingMemberReader reader(*record);
        if (predicate(reader))
            ids.push_back(id);
    }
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
        begin(static_cast<int>(deletedIds_.size() + identityMap_.size()));
    EndCall endCall(end);
    std::vector<MemberRecordPointer> changed;
    std::vector<MemberRecordPointer> added; // newest first, as temporary ids fall
    for (const auto& [id, record] : identityMap_)
        (newIds_.contains(id) ? added : changed).push_back(record);
    std::reverse(added.begin(), added.end());

    std::vector<std::string> removedAddresses;
    {
        PendingRecordStates states(identityMap_);
        WriteBatch(changed, added, step, removedAddresses);
        states.Keep();
    }
    // Emptied before the callbacks run: the batch is stored, and a callback that throws must not
    // leave it to be stored again.
    Clear();
    for (const std::string& address : removedAddresses) {
        if (removed)
            removed(address);
    }
    for (const MemberRecordPointer& record : added) {
        if (inserted)
            inserted(record->GetEmail());
    }
}

void UnitOfWork::CommitSilently()
{
    Commit({}, {}, {}, {}, {});
}

// The addresses of the deleted members are read inside the transaction, just before their rows
// go, and handed out only after the commit.
void UnitOfWork::WriteBatch(const std::vector<MemberRecordPointer>& changed,
                            const std::vector<MemberRecordPointer>& added, const StepCallback& step,
                            std::vector<std::string>& removedAddresses)
{
    SqliteDatabase::ScopedTransaction transaction(collection_.GetMapper().GetDatabase());
    if (!changed.empty())
        collection_.UpdateMany(changed, step);
    if (!added.empty())
        collection_.InsertMany(added, step);
    std::vector<std::int32_t> deleted(deletedIds_.begin(), deletedIds_.end());
    for (std::int32_t id : deleted) {
        if (std::unique_ptr<MemberRecord> member = collection_.Load(id))
            removedAddresses.push_back(member->GetEmail());
    }
    if (!deleted.empty())
        collection_.DeleteMany(deleted, step);
    transaction.Commit();
}

void UnitOfWork::Clear()
{
    deletedIds_.clear();
    newIds_.clear();
    identityMap_.clear();
    emailIndex_.clear();
}

} // namespace MemberDaemon
