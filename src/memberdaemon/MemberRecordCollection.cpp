/*
 * Presents one list's part of the shared members table by keeping an owner id beside a mapper that
 * does the actual reading and writing. Queries over the list hand that owner id to the mapper.
 * Calls that work by member id, by given records or by custom field name pass no owner id, so this
 * class does not confine them to its list. Insert and InsertMany stamp the owner id on the records
 * first, while Update and UpdateMany compare it and throw before the mapper is reached.
 */
#include "memberdaemon/MemberRecordCollection.h"

#include "utility/address/AddressIdentity.h"
#include "utility/runtime/LastError.h"

#include <stdexcept>

namespace MemberDaemon {

// Both parts are held by value, so copying an Impl gives the new collection its own owner id and
// mapper object.
struct MemberRecordCollection::Impl {
    std::string ownerId;
    SqliteMemberMapper mapper;
};

MemberRecordCollection::MemberRecordCollection(const std::string& ownerId,
                                               const SqliteMemberMapper& mapper)
    : impl_(std::make_unique<Impl>(Impl{ownerId, mapper}))
{
}

// A unique_ptr cannot be copied, so the Impl behind it is. As the class declares no move
// operations, moving a collection copies it too, and the source keeps a valid impl_.
MemberRecordCollection::MemberRecordCollection(const MemberRecordCollection& other)
    : impl_(std::make_unique<Impl>(*other.impl_))
{
}

MemberRecordCollection& MemberRecordCollection::operator=(const MemberRecordCollection& other)
{
    // The new Impl is complete before the old one is released, so an exception during the copy
    // leaves this collection as it was. References obtained earlier from GetOwnerId or GetMapper
    // end with the old Impl.
    if (this != &other)
        impl_ = std::make_unique<Impl>(*other.impl_);
    return *this;
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
MemberRecordCollection::~MemberRecordCollection() = default;

const std::string& MemberRecordCollection::GetOwnerId() const
{
    return impl_->ownerId;
}

SqliteMemberMapper& MemberRecordCollection::GetMapper() const
{
    // The mapper can be changed even through a const collection, since const does not reach
    // through the pointer. The reference must not outlive this collection.
    return impl_->mapper;
}

std::unique_ptr<MemberRecord> MemberRecordCollection::Load(std::int32_t id)
{
    return impl_->mapper.Load(id);
}

std::unique_ptr<MemberRecord> MemberRecordCollection::LoadByEmail(const std::string& email)
{
    // The ids and the records come from separate reads, so a row may be gone by the time it is
    // loaded. With ids 4 and 9, if 4 no longer loads, the member 9 is returned.
    for (std::int32_t id : FindIdsOfMailbox(email)) {
        if (auto record = Load(id)) {
            // Takes the identity of the address asked for, not of the one in the record, so that a
            // later write can tell whether the row still belongs to it.
            record->SetChosenFor(AddressIdentity(email));
            return record;
        }
    }
    return nullptr;
}

std::vector<MemberRecordPointer> MemberRecordCollection::LoadMailbox(const std::string& email)
{
    return impl_->mapper.LoadMailbox(impl_->ownerId, email);
}

void MemberRecordCollection::Insert(MemberRecord& record)
{
    // Replaces whatever owner the record carried, and the record keeps the new one even if the
    // insert then fails.
    record.SetOwnerId(impl_->ownerId);
    impl_->mapper.Insert(record, false);
}

void MemberRecordCollection::InsertMany(const std::vector<MemberRecordPointer>& records,
                                        const ProgressCallback& progress)
{
    for (const MemberRecordPointer& record : records) {
        // Null entries are only skipped for the stamping; they stay in the vector that goes to the
        // mapper.
        if (record)
            record->SetOwnerId(impl_->ownerId);
    }
    impl_->mapper.InsertMany(records, progress);
}

bool MemberRecordCollection::InsertWithId(MemberRecord& record)
{
    // A newly made record has an empty owner id, so the caller must set it first for the member to
    // belong to this list.
    return impl_->mapper.InsertWithId(record);
}

void MemberRecordCollection::Update(MemberRecord& record)
{
    // Compares the owner id the record carries, not the one in its stored row.
    if (record.GetOwnerId() != impl_->ownerId)
        throw std::runtime_error(InvalidArgumentsText());
    impl_->mapper.Update(record);
}

void MemberRecordCollection::UpdateMany(const std::vector<MemberRecordPointer>& records,
                                        const ProgressCallback& progress)
{
    // A loop of its own, ahead of the mapper call: if the third of three records belongs to
    // another list, the first two are not written either. Null entries pass the check.
    for (const MemberRecordPointer& record : records) {
        if (record && record->GetOwnerId() != impl_->ownerId)
            throw std::runtime_error(InvalidArgumentsText());
    }
    impl_->mapper.UpdateMany(records, progress);
}

void MemberRecordCollection::InsertOrUpdateByEmail(const std::vector<MemberRecordPointer>& records,
                                                   bool stampSubscription,
                                                   const ProgressCallback& progress)
{
    impl_->mapper.InsertOrUpdateByEmail(records, stampSubscription, progress);
}

void MemberRecordCollection::Delete(std::int32_t id)
{
    impl_->mapper.Delete(id);
}

void MemberRecordCollection::DeleteMany(const std::vector<std::int32_t>& ids,
                                        const ProgressCallback& progress)
{
    impl_->mapper.DeleteMany(ids, progress);
}

void MemberRecordCollection::DeleteAll()
{
    // The owner id confines the deletion to this list, as the table also holds the members of
    // others.
    impl_->mapper.DeleteAll(impl_->ownerId);
}

std::vector<MemberRecordPointer>
MemberRecordCollection::DeleteChosen(const std::vector<MemberRecordPointer>& records,
                                     const ProgressCallback& progress)
{
    return impl_->mapper.DeleteChosen(records, progress);
}

std::int64_t MemberRecordCollection::Count()
{
    return impl_->mapper.Count(impl_->ownerId);
}

bool MemberRecordCollection::ContainsEmail(const std::string& email)
{
    return !FindIdsOfMailbox(email).empty();
}

std::vector<std::int32_t> MemberRecordCollection::GetIds()
{
    return impl_->mapper.GetIds(impl_->ownerId);
}

std::vector<std::int32_t> MemberRecordCollection::GetIdsAfter(std::int32_t afterId, int limit)
{
    // To walk the list in batches, pass the last id received as the next afterId. Start with a
    // negative value, because 0 is a possible id and only greater ones are returned.
    return impl_->mapper.GetIdsAfter(impl_->ownerId, afterId, limit);
}

StoredIdRange MemberRecordCollection::CountWithLastId()
{
    return impl_->mapper.CountWithLastId(impl_->ownerId);
}

std::vector<std::int32_t> MemberRecordCollection::GetIdsSkipping(std::int32_t afterId,
                                                                 bool fromEnd, int skip, int limit)
{
    return impl_->mapper.GetIdsSkipping(impl_->ownerId, afterId, fromEnd, skip, limit);
}

std::vector<std::int32_t> MemberRecordCollection::FindIds(const MemberRecordFilter& filter)
{
    return impl_->mapper.FindIds(impl_->ownerId, filter);
}

std::vector<std::int32_t> MemberRecordCollection::FindIdsByEmail(const std::string& email)
{
    return impl_->mapper.FindIdsByEmail(impl_->ownerId, email);
}

std::vector<std::int32_t> MemberRecordCollection::FindIdsOfMailbox(const std::string& email)
{
    return impl_->mapper.FindIdsOfMailbox(impl_->ownerId, email);
}

std::vector<std::vector<std::int32_t>>
MemberRecordCollection::FindIdsByEmails(const std::vector<std::string>& emails)
{
    return impl_->mapper.FindIdsByEmails(impl_->ownerId, emails);
}

RepeatedMailboxes MemberRecordCollection::FindRepeatedMailboxes()
{
    return impl_->mapper.FindRepeatedMailboxes(impl_->ownerId);
}

// A lookup takes some 15 microseconds; the read of the index a third of a second at a million
// members, which a walk of more than a thousand rows costs anyway in reading them.
std::optional<RepeatedMailboxes> MemberRecordCollection::FindRepeatedMailboxesFor(std::size_t rows)
{
    // At the limit, 1000 lookups of 15 microseconds take about 15 milliseconds, far less than
    // reading a large index. So 1000 rows give no result and 1001 read the index. No result means
    // that nothing was read and the caller must look up each row; it does not mean that no mailbox
    // repeats.
    constexpr std::size_t kRowsLookedUpOneByOne = 1000;
    if (rows <= kRowsLookedUpOneByOne)
        return std::nullopt;
    return FindRepeatedMailboxes();
}

std::vector<std::int32_t> MemberRecordCollection::EnumIdsFiltered(const MemberPredicate& predicate)
{
    return impl_->mapper.EnumIdsFiltered(impl_->ownerId, predicate);
}

std::vector<std::int32_t> MemberRecordCollection::Search(const std::string& text,
                                                         const ProgressCallback& progress,
                                                         std::vector<std::int32_t>* idsToLastMatch)
{
    return impl_->mapper.Search(impl_->ownerId, text, progress, idsToLastMatch);
}

std::vector<std::string> MemberRecordCollection::GetCustomFieldNames()
{
    return impl_->mapper.GetCustomFieldNames();
}

bool MemberRecordCollection::HasCustomField(const std::string& name)
{
    return impl_->mapper.HasCustomField(name);
}

void MemberRecordCollection::AddCustomField(const std::string& name)
{
    impl_->mapper.AddCustomField(name);
}

void MemberRecordCollection::RemoveCustomField(const std::string& name)
{
    // The column is shared, so members of the other lists lose this field as well.
    impl_->mapper.RemoveCustomField(name);
}

// Paths that differ only in letter case name two files here, so the check compares the files
// themselves: copying between two files would empty this list and copy nothing.
void MemberRecordCollection::CopyMembersFrom(const MemberRecordCollection& other,
                                             const std::function<void()>& idle)
{
    if (!impl_->mapper.UsesSameDatabaseAs(other.impl_->mapper))
        throw std::runtime_error(InvalidArgumentsText());
    // The source owner comes first and this list second. Both are strings, so the compiler would
    // not notice a swap, which would replace the other list's members instead.
    impl_->mapper.CopyMembers(other.impl_->ownerId, impl_->ownerId, idle);
}

} // namespace MemberDaemon
