// The members of one list: a view of the members table for one owner id (the list's GUID). It
// passes the owner id to every query, stamps it on the records it inserts and refuses to update
// records of another owner. Copies are independent values; each holds its own copy of the
// members-table object (all copies on one file share its database).
#pragma once

#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/MemberRecordFilter.h"
#include "memberdaemon/SqliteMemberMapper.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MemberDaemon {

class MemberRecordCollection {
public:
    MemberRecordCollection(const std::string& ownerId, const SqliteMemberMapper& mapper);
    MemberRecordCollection(const MemberRecordCollection& other);
    MemberRecordCollection& operator=(const MemberRecordCollection& other);
    ~MemberRecordCollection();

    const std::string& GetOwnerId() const;
    SqliteMemberMapper& GetMapper() const;

    // Null when there is no such member; the owner is not checked.
    std::unique_ptr<MemberRecord> Load(std::int32_t id);
    // The first member of the list with the address's mailbox (the lowest id of those
    // FindIdsOfMailbox gives), chosen for the address (MemberRecord::GetChosenFor), or null.
    std::unique_ptr<MemberRecord> LoadByEmail(const std::string& email);
    // See SqliteMemberMapper: every member of the mailbox, each chosen for the address.
    std::vector<MemberRecordPointer> LoadMailbox(const std::string& email);

    // Sets the record's owner id to this list's, then inserts it unstamped.
    void Insert(MemberRecord& record);
    void InsertMany(const std::vector<MemberRecordPointer>& records,
                    const ProgressCallback& progress);
    // The owner id is neither set nor checked.
    bool InsertWithId(MemberRecord& record);
    // A record of another list throws std::runtime_error (refused arguments); nothing is written.
    void Update(MemberRecord& record);
    // Every record is checked before anything is written.
    void UpdateMany(const std::vector<MemberRecordPointer>& records,
                    const ProgressCallback& progress);
    // The records keep the owner ids they carry.
    void InsertOrUpdateByEmail(const std::vector<MemberRecordPointer>& records,
                               bool stampSubscription, const ProgressCallback& progress);
    void Delete(std::int32_t id);
    void DeleteMany(const std::vector<std::int32_t>& ids, const ProgressCallback& progress);
    void DeleteAll();
    // See SqliteMemberMapper: the records whose rows went.
    std::vector<MemberRecordPointer> DeleteChosen(const std::vector<MemberRecordPointer>& records,
                                                  const ProgressCallback& progress);

    std::int64_t Count();
    // Whether a member's own address is of the address's mailbox (FindIdsOfMailbox).
    bool ContainsEmail(const std::string& email);
    std::vector<std::int32_t> GetIds();
    // At most `limit` ids greater than `afterId`, ascending.
    std::vector<std::int32_t> GetIdsAfter(std::int32_t afterId, int limit);
    // See SqliteMemberMapper.
    StoredIdRange CountWithLastId();
    std::vector<std::int32_t> GetIdsSkipping(std::int32_t afterId, bool fromEnd, int skip,
                                             int limit);
    std::vector<std::int32_t> FindIds(const MemberRecordFilter& filter);
    std::vector<std::int32_t> FindIdsByEmail(const std::string& email);
    std::vector<std::int32_t> FindIdsOfMailbox(const std::string& email);
    // FindIdsByEmail of each address, in order, in one read of the file.
    std::vector<std::vector<std::int32_t>> FindIdsByEmails(const std::vector<std::string>& emails);
    // See SqliteMemberMapper.
    RepeatedMailboxes FindRepeatedMailboxes();
    // For a walk that asks of `rows` of the list's rows which share a mailbox: the repeated
    // mailboxes read at once, or none when looking each of so few rows up (FindIdsByEmail, an
    // index seek) costs less than reading the list's whole index.
    std::optional<RepeatedMailboxes> FindRepeatedMailboxesFor(std::size_t rows);
    std::vector<std::int32_t> EnumIdsFiltered(const MemberPredicate& predicate);
    std::vector<std::int32_t> Search(const std::string& text, const ProgressCallback& progress,
                                     std::vector<std::int32_t>* idsToLastMatch = nullptr);

    // Custom fields are columns of the one table: they exist for every list at once.
    std::vector<std::string> GetCustomFieldNames();
    bool HasCustomField(const std::string& name);
    void AddCustomField(const std::string& name);
    void RemoveCustomField(const std::string& name);

    // Replaces this list's members by copies of the other list's. Both must work on the same
    // file, else std::runtime_error (refused arguments) and nothing is copied.
    void CopyMembersFrom(const MemberRecordCollection& other, const std::function<void()>& idle);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace MemberDaemon
