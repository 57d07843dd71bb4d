/*
 * Reads older member records by number and converts those not deleted into member records owned by
 * one list. The table has a single current row that GoTo moves, so the methods that read records
 * hold the store's mutex while they do. Some call others that lock it again, so the mutex must
 * allow that on one thread. A failed conversion gives a null record or a false result, not an
 * exception.
 */
#include "upgrade/OldListMembers.h"

#include "memberdaemon/OlderMemberConversion.h"
#include "upgrade/OldMemberRow.h"

#include <mutex>
#include <stdexcept>

OldListMembers::OldListMembers(std::string ownerId, const Upgrade::CMembers& members, int tag)
    : ownerId_(std::move(ownerId)), members_(members), tag_(tag)
{
}

std::vector<int> OldListMembers::GetActiveIndexes()
{
    std::lock_guard hold(members_.GetMutex());
    DataLayer::CSTable& table = *members_.GetTable(); // a CMember would lock again per record
    std::vector<int> indexes;
    const int count = members_.GetCount();
    for (int index = 0; index < count; ++index) {
        table.GoTo(index);
        if (!table.IsDeleted())
            indexes.push_back(index);
    }
    return indexes;
}

std::vector<std::string> OldListMembers::GetCustomFieldNames()
{
    return members_.GetCustomFieldMapper()->GetFieldNames();
}

Upgrade::CMember OldListMembers::GetMember(int index)
{
    std::lock_guard hold(members_.GetMutex());
    Upgrade::CMember member = members_.GetAt(index);
    // Checked under the same lock as the read, because an index from GetActiveIndexes may have
    // been deleted since.
    if (member.IsDeleted())
        throw std::runtime_error("Record not found.");
    return member;
}

std::unique_ptr<MemberDaemon::MemberRecord> OldListMembers::ToMemberRecord(int index)
{
    try {
        // Held over the conversion too, so the record cannot change between GetMember and the
        // reads that follow.
        std::lock_guard hold(members_.GetMutex());
        Upgrade::CMember member = GetMember(index);
        return Identified(MemberDaemon::CreateMemberRecordFromOldMember(member), index);
    } catch (const std::exception&) {
        return nullptr; // skipped by the caller
    }
}

bool OldListMembers::ToMemberRecords(
    std::vector<std::shared_ptr<MemberDaemon::MemberRecord>>& records)
{
    std::lock_guard hold(members_.GetMutex());
    DataLayer::CSTable& table = *members_.GetTable();
    Upgrade::CCustomFieldMapper::RowReader fields(*members_.GetCustomFieldMapper());
    bool allConverted = true;
    // The indexes are collected in full before the first pass. That walk leaves the table on its
    // last row, so the loop positions it anew for each record.
    for (int index : GetActiveIndexes()) {
        std::unique_ptr<MemberDaemon::MemberRecord> record;
        try {
            table.GoTo(index);
            if (!table.IsDeleted()) // as ToMemberRecord: what cannot be read is not converted
                record = Identified(MemberDaemon::CreateMemberRecordFromOldMember(
                                        Upgrade::OldMemberRow(table, fields, index)),
                                    index);
        } catch (const std::exception&) {
            // counted below as not converted
        }
        if (record)
            records.push_back(std::move(record));
        else
            allConverted = false;
    }
    return allConverted;
}

std::unique_ptr<MemberDaemon::MemberRecord>
OldListMembers::Identified(std::unique_ptr<MemberDaemon::MemberRecord> record, int index) const
{
    // A null record passes through unchanged, so callers need no check of their own before this
    // call.
    if (record) {
        record->SetId(index);
        record->SetOwnerId(ownerId_);
    }
    return record;
}
