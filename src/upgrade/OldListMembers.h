// The members of one list in the older member table, prepared for the move into the member store.
#pragma once

#include "memberdaemon/MemberRecord.h"
#include "upgrade/CMember.h"

#include <memory>
#include <string>
#include <vector>

class OldListMembers {
public:
    OldListMembers(std::string ownerId, const Upgrade::CMembers& members, int tag = 0);

    // Every record not flagged as deleted, ascending.
    std::vector<int> GetActiveIndexes();
    // The visible custom-field names of the list.
    std::vector<std::string> GetCustomFieldNames();
    // Raises "Record not found." for a deleted record.
    Upgrade::CMember GetMember(int index);
    // A new member record with the record number as id and the list as owner; null when the
    // record cannot be converted, which the caller skips.
    std::unique_ptr<MemberDaemon::MemberRecord> ToMemberRecord(int index);
    // ToMemberRecord of every live record, ascending, read in one hold of the store lock and
    // one read of the custom-field store. False when some record could not be converted; the
    // others are added all the same.
    bool ToMemberRecords(std::vector<std::shared_ptr<MemberDaemon::MemberRecord>>& records);

private:
    std::unique_ptr<MemberDaemon::MemberRecord>
    Identified(std::unique_ptr<MemberDaemon::MemberRecord> record, int index) const;

    std::string ownerId_;
    Upgrade::CMembers members_;
    int tag_;
};
