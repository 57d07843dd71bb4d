// The members table: every member of every mailing list and autoresponder, one row each in table
// "members" of members.db3, tagged with the owner id of its list. Custom fields are columns named
// "_cust_" + the field's name, shared by all lists.
//
// Any thread may call any operation; each thread works on its own connection. Every copy of a
// mapper on one file shares one SqliteDatabase (so a thread never holds two connections to the
// file), and operations that open a transaction inside another of the same thread join it.
// Column names in built SQL are quoted identifiers; values are bound, except the values of a
// member filter's condition text, which are quoted with their single quotes doubled.
#pragma once

#include "memberdaemon/DataChangeSignals.h"
#include "memberdaemon/MemberReader.h"
#include "memberdaemon/MemberRecord.h"
#include "memberdaemon/MemberRecordFilter.h"
#include "memberdaemon/RepeatedMailboxes.h"

#include "sqlite3x/Sqlite3ReadTransaction.h"
#include "sqlite3x/SqliteDatabase.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MemberDaemon {

// Called with the number of records handled since its previous call.
using ProgressCallback = std::function<void(int)>;
using MemberRecordPointer = std::shared_ptr<MemberRecord>;

struct StoredIdRange {
    std::int64_t count = 0;
    std::int32_t lastId = 0;
};

class SqliteMemberMapper {
public:
    static constexpr int SchemaVersion = 2;

    // `signals` may be null (then nothing is announced); it is not owned.
    SqliteMemberMapper(const std::filesystem::path& path, DataChangeSignals* signals);
    // The same file and signals, the same database object; runs EnsureSchema again.
    SqliteMemberMapper(const SqliteMemberMapper& other);
    SqliteMemberMapper& operator=(const SqliteMemberMapper& other);
    ~SqliteMemberMapper();

    // Switches to the file (the database object every mapper on it shares), then EnsureSchema;
    // rows stored under ids the program cannot hold get held ones (HeldMemberIds.h), and rows
    // stored without their address's identity get it (AddressKeys.h): every row's, when another
    // program changed the file since this program last wrote it.
    void Open(const std::filesystem::path& path);
    // Rows stored under ids the program cannot hold since the file was opened (by another program
    // while this one runs) get held ones, as at Open: a few seeks when there are none. Called when
    // a list's members are shown, so that such a row waits for no restart.
    void GiveHeldIdsToRowsStoredSince();
    // Closes every pooled connection of the file's database; the next use opens new ones.
    void Close();
    // Creates the table and its indexes when the file's user version is below 2; a table of an
    // older version gets each stored address's identity (AddressKeys.h).
    void EnsureSchema();

    const std::filesystem::path& GetDatabasePath() const { return path_; }
    // Whether both mappers work on one file.
    bool UsesSameDatabaseAs(const SqliteMemberMapper& other) const;
    // The file's database, for callers that group several operations in one transaction.
    SqliteDatabase& GetDatabase() const { return *database_; }

    // Column names in table order, without "id" unless asked for.
    std::vector<std::string> GetColumnNames(bool includeId);
    // Custom-field names (columns "_cust_..." without the prefix), in table order.
    std::vector<std::string> GetCustomFieldNames();
    // Compared without regard to the case of ASCII letters, as SQLite compares column names.
    bool HasCustomField(const std::string& name);
    // Throws std::runtime_error "Invalid character(s) used." for an invalid name and "There's
    // already a field with that name." for a taken one; the table is then unchanged.
    void AddCustomField(const std::string& name);
    // Drops the column and its values; ids, other columns and the indexes stay. Nothing when no
    // such field exists.
    void RemoveCustomField(const std::string& name);

    // The member of that id, or null.
    std::unique_ptr<MemberRecord> Load(std::int32_t id);
    // A new row; the record gets its id and is no longer modified. With `stampSubscription` the
    // subscription time becomes the clock's time first. No transaction of its own.
    void Insert(MemberRecord& record, bool stampSubscription);
    // Insert of each non-null record without stamping, in one transaction.
    void InsertMany(const std::vector<MemberRecordPointer>& records,
                    const ProgressCallback& progress);
    // Writes the columns whose text differs from the stored row. A record that is not modified,
    // or whose values equal the row, writes nothing (the latter stays modified); a record whose
    // row is gone writes nothing and is logged; so does a record chosen for an address
    // (MemberRecord::GetChosenFor) whose row's own address does not give that address's identity
    // when the write is made.
    void Update(MemberRecord& record);
    void UpdateMany(const std::vector<MemberRecordPointer>& records,
                    const ProgressCallback& progress);
    // Updates the owner's first member of the record's mailbox (as FindIdsOfMailbox finds it, in
    // the same transaction) and removes the owner's further rows of that mailbox; inserts when
    // none has it.
    void InsertOrUpdate(MemberRecord& record, bool stampSubscription);
    // InsertOrUpdate of each record in one transaction; progress gets 1 after each.
    void InsertOrUpdateByEmail(const std::vector<MemberRecordPointer>& records,
                               bool stampSubscription, const ProgressCallback& progress);
    // Stores the record under its own id: false when a row has that id (nothing written).
    bool InsertWithId(MemberRecord& record);
    // Removes the member; MemberRemoved follows once the row is gone. An unknown id does nothing.
    void Delete(std::int32_t id);
    // BeginRemoveMembers, the deletions in one transaction (progress in steps of 100),
    // MemberRemoved for each removed row once committed, then EndRemoveMembers.
    void DeleteMany(const std::vector<std::int32_t>& ids, const ProgressCallback& progress);
    // Removes every member of the owner, without signals.
    void DeleteAll(const std::string& ownerId);
    // DeleteMany of the records' rows; a record chosen for an address (LoadMailbox) removes its
    // row only where the row's own address gives that address's identity at that moment. The
    // records whose rows went.
    std::vector<MemberRecordPointer> DeleteChosen(const std::vector<MemberRecordPointer>& records,
                                                  const ProgressCallback& progress);

    // Queries of one owner's members.
    std::int64_t Count(const std::string& ownerId);
    // Ascending.
    std::vector<std::int32_t> GetIds(const std::string& ownerId);
    // At most `limit` ids greater than `afterId`, ascending: a list read a page at a time.
    std::vector<std::int32_t> GetIdsAfter(const std::string& ownerId, std::int32_t afterId,
                                          int limit);
    // The count and the greatest id (0 for none), read together: the members a count saw are
    // those up to that id.
    StoredIdRange CountWithLastId(const std::string& ownerId);
    // A page of ids far into a list without reading those before it: the ids greater than
    // `afterId` skipping the first `skip`, ascending; or with fromEnd, the ids at most `afterId`
    // from the greatest down, skipping `skip`, descending.
    std::vector<std::int32_t> GetIdsSkipping(const std::string& ownerId, std::int32_t afterId,
                                             bool fromEnd, int skip, int limit);
    // Ids of the members that meet every condition, ascending.
    std::vector<std::int32_t> FindIds(const std::string& ownerId, const MemberRecordFilter& filter);
    // The members of the address's mailbox (AddressIdentity), ascending: ASCII case and the
    // spelling of the domain do not matter. Found in the index of identities alone, once the
    // identities are known to be right: where another program changed the file since this
    // program's last write, every row's identity is checked first (another program may have
    // stored a row with another address's identity, or changed both). The identities find
    // candidates, not proof: what changes rows for an address takes FindIdsOfMailbox or
    // LoadMailbox, and its writes check each row again.
    std::vector<std::int32_t> FindIdsByEmail(const std::string& ownerId, const std::string& email);
    // FindIdsByEmail with each row's own address read now, to prove that it gives the identity.
    // A row that does not (another program stored its identity, unseen by the note of own writes)
    // is none of them: every row's identity is then checked and set right, as at an opening after
    // another program's change, and the lookup made again; inside a caller's read transaction,
    // which must not write, the row is only left out.
    std::vector<std::int32_t> FindIdsOfMailbox(const std::string& ownerId,
                                                const std::string& email);
    // The records of FindIdsOfMailbox's members, ascending, each chosen for the address
    // (MemberRecord::GetChosenFor): a write of one changes its row only where the row's own
    // address still gives the identity.
    std::vector<MemberRecordPointer> LoadMailbox(const std::string& ownerId,
                                                 const std::string& email);
    // FindIdsByEmail for each address, in order, all read in one transaction: a batch of an
    // import takes the file's lock once instead of once per address.
    std::vector<std::vector<std::int32_t>> FindIdsByEmails(const std::string& ownerId,
                                                           const std::vector<std::string>& emails);
    // Whether FindIdsByEmail finds a member: by the identity alone where it is known to be right,
    // for the job store, which asks it of every unsent recipient of a job.
    bool ContainsEmail(const std::string& ownerId, const std::string& email);
    // The addresses as stored of the members, in any list, of these addresses' mailboxes, each
    // spelling once: a few index seeks for each list and address. Checked as FindIdsByEmail's.
    std::vector<std::string> FindStoredSpellings(const std::vector<std::string>& emails);
    // The mailboxes the owner's list holds in more than one row (spellings an older file kept):
    // one read of the owner's entries in the index of identities; only the rows found to share
    // one are read, for the check that each row's own address gives it.
    RepeatedMailboxes FindRepeatedMailboxes(const std::string& ownerId);
    // Ids of the members for which the predicate is true; it sees each row's follow-up state.
    std::vector<std::int32_t> EnumIdsFiltered(const std::string& ownerId,
                                              const MemberPredicate& predicate);
    // Ids of the members whose texts, dates or custom fields contain the text (ASCII case
    // ignored; "%" and "_" are wildcards). The owner id and the flag and status columns are not
    // searched. The empty text finds nothing. `progress` counts the members looked at, a
    // thousand or so at a time; an exception it throws ends the search. The members are looked
    // at in ascending id order; `idsToLastMatch`, when given, gets the ids of those looked at up
    // to the last match, so that a caller numbering the members by id needs no read of its own.
    std::vector<std::int32_t> Search(const std::string& ownerId, const std::string& text,
                                     const ProgressCallback& progress,
                                     std::vector<std::int32_t>* idsToLastMatch = nullptr);

    // Replaces the target's members by copies of the source's, with new ids, in one transaction
    // on a worker thread while the caller runs `idle` every 50 ms. A failure reaches the caller
    // as WaitableThread::Exception and changes nothing. The same owner as source and target
    // changes nothing. A caller that holds a transaction on the file gets the copy done on its
    // own thread inside that transaction.
    void CopyMembers(const std::string& sourceOwnerId, const std::string& targetOwnerId,
                     const std::function<void()>& idle);

private:
    void CreateIndexes();
    void GiveHeldIds();
    void GiveMissingAddressKeys();
    void LeaveWriteAheadLog();
    // Whether every row's identity is known to be its own address's: the file is in the state of
    // this process's last known write (OwnWrites.h). Judges the state of the caller's
    // transaction, taking its shared lock first.
    bool AddressKeysKnown(sqlite3x::sqlite3_connection& connection);
    // Checks every row's identity, sets right those of rows that another program wrote, and
    // vouches for the file.
    void CorrectAddressKeysChangedOutside();
    // A row was met under an identity that its own address does not give: CorrectAddressKeys-
    // ChangedOutside, unless inside a caller's read transaction (false then).
    bool CorrectAddressKeysMetWrong();
    // The one check of a change made for an address, inside the caller's write transaction:
    // whether the row of `id`, whose address `email` was read in that transaction, gives
    // `identity`. A row that does not is not to be changed; where its own identity is wrong,
    // every row's is set right (CorrectAddressKeysMetWrong). The log names the row left.
    bool RowMayChangeFor(std::int32_t id, const std::string& email, const std::string& identity);
    // Begins `reading` (a read transaction, or the caller's) so that the rows' identities can be
    // trusted, checking them first where another program changed the file: false when they could
    // not be checked (inside a caller's read transaction, which must not write), and then whoever
    // takes a row as a mailbox checks that its own address gives the identity.
    bool BeginReadingByIdentity(sqlite3x::sqlite3_connection& connection,
                                std::optional<sqlite3x::sqlite3_read_transaction>& reading);
    // Runs `read`; where it meets a row that another program stored under an id this program
    // cannot hold since the file was opened, gives such rows held ids and runs it again. Inside
    // the caller's read transaction, which must not write, the read fails as it met the row.
    template <typename Read> auto ReadingHeldIds(const Read& read);
    void RefreshSchema();
    // Update and InsertOrUpdate inside the caller's transaction, with the table's columns read
    // once for all records of a bulk operation. UpdateRow: true when a row was written.
    bool UpdateRow(MemberRecord& record, const std::vector<std::string>& columns);
    void InsertOrUpdateRow(MemberRecord& record, bool stampSubscription,
                           const std::vector<std::string>* columns);
    void CopyMembersWork(const std::string& sourceOwnerId, const std::string& targetOwnerId);
    // Deletes one row and gives back its address and owner; false when there was none, or when
    // it was chosen for an address (`identity` not empty) and fails RowMayChangeFor.
    bool DeleteRow(std::int32_t id, const std::string& identity, std::string& email,
                   std::string& ownerId);
    // DeleteMany of the rows, each with the identity it was chosen for (empty: by its id); the
    // positions of the rows removed.
    struct ChosenRow {
        std::int32_t id;
        std::string identity;
    };
    std::vector<std::size_t> DeleteRows(const std::vector<ChosenRow>& rows,
                                        const ProgressCallback& progress);
    static void FireMemberRemoved(DataChangeSignals* signals, const std::string& email,
                                  const std::string& ownerId);

    DataChangeSignals* signals_;
    std::shared_ptr<SqliteDatabase> database_;
    std::filesystem::path path_;
};

} // namespace MemberDaemon
