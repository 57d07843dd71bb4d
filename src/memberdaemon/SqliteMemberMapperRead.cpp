// The mapper's queries over one owner's members, and the copying of a list's members.
#include "memberdaemon/SqliteMemberMapper.h"

#include "memberdaemon/AddressKeys.h"
#include "memberdaemon/HeldMemberIds.h"
#include "memberdaemon/MemberRow.h"
#include "memberdaemon/SqlIdentifier.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Connection.h"
#include "sqlite3x/Sqlite3ReadTransaction.h"
#include "sqlite3x/Sqlite3Reader.h"

#include "utility/address/AddressIdentity.h"
#include "utility/process/WaitableThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace MemberDaemon {

namespace {

// The follow-up state of the current row of "SELECT id, current_fup_id, is_fup_stopped ...".
class RowMemberReader : public MemberReader {
public:
    explicit RowMemberReader(sqlite3x::sqlite3_reader& reader) : reader_(reader) {}
    std::string GetCurrentFollowUpId() override { return reader_.getstring(1); }
    bool IsFollowUpStopped() override { return reader_.getint(2) != 0; }

private:
    sqlite3x::sqlite3_reader& reader_;
};

// Column 0 of each row into a vector made for `count` ids.
std::vector<std::int32_t> LoadIds(int count, sqlite3x::sqlite3_reader& reader)
{
    std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
    std::size_t filled = 0;
    while (reader.read()) {
        if (filled == ids.size())
            throw std::runtime_error("Internal error in SqliteMemberMapper::LoadIds: too many ids");
        ids[filled++] = HeldMemberId(reader.getint64(0));
    }
    ids.resize(filled);
    return ids;
}

std::vector<std::int32_t> ReadAllIds(sqlite3x::sqlite3_reader& reader)
{
    std::vector<std::int32_t> ids;
    while (reader.read())
        ids.push_back(HeldMemberId(reader.getint64(0)));
    return ids;
}

// A walk of the ids after one never meets the negative ids that another program may have stored
// meanwhile: the owner's least id (one seek more) comes first where it is one, for ReadingHeldIds
// to see.
constexpr const char* kNegativeIdFirst = "SELECT id FROM (SELECT id FROM members WHERE owner_id = "
                                         "?1 ORDER BY id LIMIT 1) WHERE id < 0 UNION ALL ";

// Columns that Search leaves out: every member of a list has its owner id, flags and status
// numbers are no text a user searches for, and the address is searched as written.
bool IsSearchedColumn(const std::string& column)
{
    return column != "owner_id" && column != "is_active" && column != "current_fup_status" &&
           column != "is_fup_stopped" && column != kAddressKeyColumn;
}

} // namespace

// A read that meets such a row fails before it hands anything out, so running it again after the
// ids are given reads every row once.
template <typename Read> auto SqliteMemberMapper::ReadingHeldIds(const Read& read)
{
    try {
        return read();
    } catch (const UnheldMemberIdError&) {
        const auto connection = database_->GetConnection();
        if (connection->intransaction() && !connection->inwritetransaction())
            throw;
    }
    GiveHeldIds();
    return read();
}

std::unique_ptr<MemberRecord> SqliteMemberMapper::Load(std::int32_t id)
{
    auto connection = database_->GetConnection();
    sqlite3x::sqlite3_command command(*connection, "SELECT * FROM members WHERE id = ?;");
    command.bind(1, id);
    sqlite3x::sqlite3_reader reader = command.executereader();
    return ReadRecord(reader);
}

std::int64_t SqliteMemberMapper::Count(const std::string& ownerId)
{
    return database_->ExecuteIntWithArgs("SELECT COUNT(*) FROM members WHERE owner_id = ?;",
                                         ownerId);
}

std::vector<std::int32_t> SqliteMemberMapper::GetIds(const std::string& ownerId)
{
    return FindIds(ownerId, MemberRecordFilter());
}

// The owner's index holds the ids in order after the owner id: one seek, then the page.

std::vector<std::int32_t> SqliteMemberMapper::GetIdsAfter(const std::string& ownerId,
                                                          std::int32_t afterId, int limit)
{
    return ReadingHeldIds([&] {
        auto connection = database_->GetConnection();
        sqlite3x::sqlite3_command command(
            *connection, std::string(kNegativeIdFirst) +
                             "SELECT * FROM (SELECT id FROM members WHERE owner_id = ?1 AND id > "
                             "?2 ORDER BY id LIMIT ?3);");
        command.bind(1, std::string_view(ownerId));
        command.bind(2, afterId);
        command.bind(3, limit);
        sqlite3x::sqlite3_reader reader = command.executereader();
        return ReadAllIds(reader);
    });
}

// Subqueries of one statement, so that all come from one snapshot: the count alone scans the
// owner's index without reading its entries, and the greatest and least ids are one seek each in
// it, where the three in one aggregate read every entry's id (half as slow again at a million
// members). The least is read only to see a negative id.
StoredIdRange SqliteMemberMapper::CountWithLastId(const std::string& ownerId)
{
    return ReadingHeldIds([&]() -> StoredIdRange {
        auto connection = database_->GetConnection();
        sqlite3x::sqlite3_command command(
            *connection, "SELECT (SELECT COUNT(*) FROM members WHERE owner_id = ?1), "
                         "(SELECT COALESCE(MAX(id), 0) FROM members WHERE owner_id = ?1), "
                         "(SELECT COALESCE(MIN(id), 0) FROM members WHERE owner_id = ?1);");
        command.bind(1, std::string_view(ownerId));
        sqlite3x::sqlite3_reader reader = command.executereader();
        if (!reader.read())
            return {};
        HeldMemberId(reader.getint64(2));
        return {reader.getint64(0), HeldMemberId(reader.getint64(1))};
    });
}

// The skipped rows are stepped over in the owner's index, never read out.
std::vector<std::int32_t> SqliteMemberMapper::GetIdsSkipping(const std::string& ownerId,
                                                             std::int32_t afterId, bool fromEnd,
                                                             int skip, int limit)
{
    return ReadingHeldIds([&] {
        auto connection = database_->GetConnection();
        sqlite3x::sqlite3_command command(
            *connection, std::string(kNegativeIdFirst) +
                             (fromEnd ? "SELECT * FROM (SELECT id FROM members WHERE owner_id = ?1 "
                                        "AND id <= ?2 ORDER BY id DESC LIMIT ?3 OFFSET ?4);"
                                      : "SELECT * FROM (SELECT id FROM members WHERE owner_id = ?1 "
                                        "AND id > ?2 ORDER BY id LIMIT ?3 OFFSET ?4);"));
        command.bind(1, std::string_view(ownerId));
        command.bind(2, afterId);
        command.bind(3, limit);
        command.bind(4, skip);
        sqlite3x::sqlite3_reader reader = command.executereader();
        return ReadAllIds(reader);
    });
}

// The count and the ids come from one transaction, so both see the same rows.
std::vector<std::int32_t> SqliteMemberMapper::FindIds(const std::string& ownerId,
                                                      const MemberRecordFilter& filter)
{
    return ReadingHeldIds([&]() -> std::vector<std::int32_t> {
        SqliteDatabase::ScopedTransaction transaction(*database_);
        std::string condition = filter.ToSql();
        int count = database_->ExecuteIntWithArgs(
            "SELECT COUNT(*) FROM members WHERE owner_id = ? AND (" + condition + ");", ownerId);
        if (count <= 0)
            return {};
        auto connection = database_->GetConnection();
        sqlite3x::sqlite3_command command(*connection,
                                          "SELECT id FROM members WHERE owner_id = ? AND (" +
                                              condition + ") ORDER BY id ASC;");
        command.bind(1, std::string_view(ownerId));
        sqlite3x::sqlite3_reader reader = command.executereader();
        return LoadIds(count, reader);
    });
}

namespace {

// A row without an address has the empty identity, as has one whose address is empty: only for
// the empty identity is the row read to tell them apart.
constexpr const char* kHasAddress = "(email_key <> '' OR email IS NOT NULL)";

// By the index of identities: every spelling of the mailbox finds the member, and the index
// holds a mailbox's rows in id order, so the order costs no sort. Where the identities are known
// to be right the index alone answers; otherwise each row is read, and one whose own address does
// not give the identity is no member of the mailbox (`wrongKeyMet`, when given, tells of it).
std::vector<std::int32_t> IdsOfIdentity(sqlite3x::sqlite3_connection& connection,
                                        const std::string& ownerId, const std::string& identity,
                                        bool keysKnown, bool* wrongKeyMet = nullptr)
{
    sqlite3x::sqlite3_command command(
        connection, keysKnown ? std::string("SELECT id FROM members WHERE owner_id = ? AND "
                                            "email_key = ? AND ") +
                                    kHasAddress + " ORDER BY id;"
                              : "SELECT id, email FROM members WHERE owner_id = ? AND email_key = "
                                "? AND email IS NOT NULL ORDER BY id;");
    command.bind(1, std::string_view(ownerId));
    command.bind(2, std::string_view(identity));
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<std::int32_t> ids;
    while (reader.read()) {
        if (keysKnown || AddressHasIdentity(reader.gettext(1), identity))
            ids.push_back(HeldMemberId(reader.getint64(0)));
        else if (wrongKeyMet)
            *wrongKeyMet = true;
    }
    return ids;
}

} // namespace

// Many addresses a statement (a batch of an import brings thousands): each statement finds the
// rows of all its addresses through the owner and identity index, and the rows are sorted back
// to their addresses by the identity (as IdsOfIdentity, reading the rows only where the
// identities are not known to be right).
std::vector<std::vector<std::int32_t>>
SqliteMemberMapper::FindIdsByEmails(const std::string& ownerId,
                                    const std::vector<std::string>& emails)
{
    return ReadingHeldIds([&] {
        constexpr std::size_t kAddressesPerQuery = 500;
        auto connection = database_->GetConnection();
        std::optional<sqlite3x::sqlite3_read_transaction> reading;
        const bool keysKnown = BeginReadingByIdentity(*connection, reading);
        std::vector<std::vector<std::int32_t>> found(emails.size());
        {
            // A list without members (an import into a new one) has none of them.
            sqlite3x::sqlite3_command any(
                *connection, "SELECT EXISTS (SELECT 1 FROM members WHERE owner_id = ?);");
            any.bind(1, std::string_view(ownerId));
            if (any.executeint() == 0)
                return found;
        }
        std::unordered_map<std::string, std::vector<std::size_t>> positions;
        std::vector<std::string> identities;
        for (std::size_t first = 0; first < emails.size(); first += kAddressesPerQuery) {
            const std::size_t count = std::min(kAddressesPerQuery, emails.size() - first);
            positions.clear();
            identities.clear();
            for (std::size_t i = first; i < first + count; ++i) {
                identities.push_back(AddressIdentity(emails[i]));
                positions[identities.back()].push_back(i);
            }
            std::string sql = keysKnown
                                  ? std::string("SELECT id, email_key FROM members WHERE "
                                                "owner_id = ? AND ") +
                                        kHasAddress + " AND email_key IN (?"
                                  : "SELECT id, email_key, email FROM members WHERE owner_id = "
                                    "? AND email IS NOT NULL AND email_key IN (?";
            for (std::size_t i = 1; i < count; ++i)
                sql += ", ?";
            sql += ");";
            sqlite3x::sqlite3_command command(*connection, sql);
            command.bind(1, std::string_view(ownerId));
            int parameter = 2;
            for (const std::string& identity : identities)
                command.BindUncopied(parameter++, identity);
            sqlite3x::sqlite3_reader reader = command.executereader();
            while (reader.read()) {
                const std::string_view identity = reader.gettext(1);
                if (!keysKnown && !AddressHasIdentity(reader.gettext(2), identity))
                    continue;
                const auto at = positions.find(std::string(identity));
                if (at == positions.end())
                    continue;
                const std::int32_t id = HeldMemberId(reader.getint64(0));
                for (std::size_t position : at->second)
                    found[position].push_back(id);
            }
        }
        for (std::vector<std::int32_t>& ids : found)
            std::sort(ids.begin(), ids.end());
        return found;
    });
}

std::vector<std::int32_t> SqliteMemberMapper::FindIdsByEmail(const std::string& ownerId,
                                                             const std::string& email)
{
    return ReadingHeldIds([&] {
        auto connection = database_->GetConnection();
        std::optional<sqlite3x::sqlite3_read_transaction> reading;
        const bool keysKnown = BeginReadingByIdentity(*connection, reading);
        return IdsOfIdentity(*connection, ownerId, AddressIdentity(email), keysKnown);
    });
}

std::vector<std::int32_t> SqliteMemberMapper::FindIdsOfMailbox(const std::string& ownerId,
                                                               const std::string& email)
{
    const std::string identity = AddressIdentity(email);
    bool wrongKeyMet = false;
    const auto read = [&] {
        return ReadingHeldIds([&] {
            auto connection = database_->GetConnection();
            std::optional<sqlite3x::sqlite3_read_transaction> reading;
            BeginReadingByIdentity(*connection, reading);
            return IdsOfIdentity(*connection, ownerId, identity, false, &wrongKeyMet);
        });
    };
    std::vector<std::int32_t> ids = read();
    if (wrongKeyMet && CorrectAddressKeysMetWrong())
        ids = read();
    return ids;
}

std::vector<MemberRecordPointer> SqliteMemberMapper::LoadMailbox(const std::string& ownerId,
                                                                 const std::string& email)
{
    std::vector<MemberRecordPointer> records;
    for (std::int32_t id : FindIdsOfMailbox(ownerId, email)) {
        if (MemberRecordPointer record = Load(id)) {
            record->SetChosenFor(AddressIdentity(email));
            records.push_back(std::move(record));
        }
    }
    return records;
}

bool SqliteMemberMapper::ContainsEmail(const std::string& ownerId, const std::string& email)
{
    return !FindIdsByEmail(ownerId, email).empty();
}

// Each owner's entries of the identities are sought, many identities a statement; a row whose own
// address does not give its identity is none of them.
std::vector<std::string>
SqliteMemberMapper::FindStoredSpellings(const std::vector<std::string>& emails)
{
    constexpr std::size_t kAddressesPerQuery = 500;
    auto connection = database_->GetConnection();
    std::optional<sqlite3x::sqlite3_read_transaction> reading;
    BeginReadingByIdentity(*connection, reading); // the check below holds either way
    std::set<std::string> spellings;
    std::vector<std::string> identities;
    for (std::size_t first = 0; first < emails.size(); first += kAddressesPerQuery) {
        const std::size_t count = std::min(kAddressesPerQuery, emails.size() - first);
        identities.clear();
        for (std::size_t i = first; i < first + count; ++i)
            identities.push_back(AddressIdentity(emails[i]));
        std::string sql = std::string(kEachOwnerId) +
                          "SELECT DISTINCT members.email, members.email_key FROM owners CROSS "
                          "JOIN members ON members.owner_id = owners.id AND members.email IS NOT "
                          "NULL AND members.email_key IN (?";
        for (std::size_t i = 1; i < count; ++i)
            sql += ", ?";
        sql += ");";
        sqlite3x::sqlite3_command command(*connection, sql);
        int parameter = 1;
        for (const std::string& identity : identities)
            command.BindUncopied(parameter++, identity);
        sqlite3x::sqlite3_reader reader = command.executereader();
        while (reader.read()) {
            if (AddressHasIdentity(reader.gettext(0), reader.gettext(1)))
                spellings.insert(reader.getstring(0));
        }
    }
    return {spellings.begin(), spellings.end()};
}

namespace {

// Of the ids sharing the identity, those whose own address gives it: a row stored by another
// program with another address's identity stays a mailbox of its own.
std::vector<std::int32_t> RowsOfIdentity(sqlite3x::sqlite3_command& emailOfId,
                                         const std::vector<std::int32_t>& ids,
                                         std::string_view identity)
{
    std::vector<std::int32_t> kept;
    for (std::int32_t id : ids) {
        emailOfId.bind(1, id);
        sqlite3x::sqlite3_reader reader = emailOfId.executereader();
        if (reader.read() && AddressHasIdentity(reader.gettext(0), identity))
            kept.push_back(id);
    }
    return kept;
}

} // namespace

// The owner's entries of the index of identities in its order (rows of one mailbox next to each
// other, in id order), compared with the entry before: nothing is sorted, and only the ids of
// repeated mailboxes are kept. Only their rows are read, for the check of their addresses.
RepeatedMailboxes SqliteMemberMapper::FindRepeatedMailboxes(const std::string& ownerId)
{
    return ReadingHeldIds([&]() -> RepeatedMailboxes {
        auto connection = database_->GetConnection();
        std::optional<sqlite3x::sqlite3_read_transaction> reading;
        BeginReadingByIdentity(*connection, reading); // the check below holds either way
        std::vector<std::vector<std::int32_t>> groups;
        std::vector<std::string> identities; // of each group
        {
            sqlite3x::sqlite3_command command(
                *connection,
                "SELECT email_key, id FROM members WHERE owner_id = ? AND email_key IS "
                "NOT NULL ORDER BY email_key, id;");
            command.bind(1, std::string_view(ownerId));
            sqlite3x::sqlite3_reader reader = command.executereader();
            std::optional<std::string> previousKey;
            std::int32_t previousId = 0;
            bool inGroup = false;
            while (reader.read()) {
                const std::string_view key = reader.gettext(0);
                const std::int32_t id = HeldMemberId(reader.getint64(1));
                if (previousKey && key == *previousKey) {
                    if (!inGroup) {
                        groups.push_back({previousId});
                        identities.push_back(*previousKey);
                    }
                    groups.back().push_back(id);
                    inGroup = true;
                } else {
                    previousKey = key;
                    inGroup = false;
                }
                previousId = id;
            }
        }
        if (groups.empty())
            return {};
        sqlite3x::sqlite3_command emailOfId(
            *connection, "SELECT email FROM members WHERE id = ? AND email IS NOT NULL;");
        std::vector<std::vector<std::int32_t>> mailboxes;
        for (std::size_t group = 0; group < groups.size(); ++group) {
            std::vector<std::int32_t> rows =
                RowsOfIdentity(emailOfId, groups[group], identities[group]);
            if (rows.size() > 1)
                mailboxes.push_back(std::move(rows));
        }
        return RepeatedMailboxes(std::move(mailboxes));
    });
}

std::vector<std::int32_t> SqliteMemberMapper::EnumIdsFiltered(const std::string& ownerId,
                                                              const MemberPredicate& predicate)
{
    return ReadingHeldIds([&] {
        auto connection = database_->GetConnection();
        sqlite3x::sqlite3_command command(
            *connection,
            "SELECT id, current_fup_id, is_fup_stopped FROM members WHERE owner_id = ?;");
        command.bind(1, std::string_view(ownerId));
        sqlite3x::sqlite3_reader reader = command.executereader();
        RowMemberReader row(reader);
        std::vector<std::int32_t> ids;
        while (reader.read()) {
            if (predicate(row))
                ids.push_back(HeldMemberId(reader.getint64(0)));
        }
        return ids;
    });
}

// Every row of the owner comes back, so that the rows looked at are counted as they go (a
// million of them take a second) and a progress that throws stops the search between two rows.
// Each row is one column, its id, or -1 - id where the member matches (stored ids are never
// negative, and an id of 0 stays told apart): a second column read on every row took 5 to 10% of
// the search's time. The pattern is one parameter that every column compares with. The owner's
// index holds its ids in order: the order costs no sort. A row under an id this program cannot
// hold (stored by another program since the file was opened) is given a held id first (a few
// seeks ask whether there is one); inside a caller's read transaction, which must not write, it
// would read as another member's: it is left out, by a range of the ids that the same index walk
// keeps.
std::vector<std::int32_t> SqliteMemberMapper::Search(const std::string& ownerId,
                                                     const std::string& text,
                                                     const ProgressCallback& progress,
                                                     std::vector<std::int32_t>* idsToLastMatch)
{
    constexpr int kRowsPerStep = 1024;
    if (text.empty())
        return {};
    if (const auto connection = database_->GetConnection();
        !connection->intransaction() || connection->inwritetransaction())
        GiveHeldIdsToRowsStoredSince();
    std::vector<std::string> columns = GetColumnNames(false);
    std::erase_if(columns, [](const std::string& column) { return !IsSearchedColumn(column); });
    std::string matches;
    for (const std::string& column : columns) {
        if (!matches.empty())
            matches += " OR ";
        matches += QuoteIdentifier(column) + " LIKE ?2";
    }
    auto connection = database_->GetConnection();
    sqlite3x::sqlite3_command command(
        *connection, "SELECT CASE WHEN " + matches +
                         " THEN -1 - id ELSE id END FROM members WHERE owner_id = ?1 AND id "
                         "BETWEEN 0 AND 2147483647 ORDER BY id;");
    command.bind(1, std::string_view(ownerId));
    const std::string pattern = "%" + text + "%";
    command.bind(2, std::string_view(pattern));
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<std::int32_t> ids;
    if (idsToLastMatch)
        idsToLastMatch->clear();
    std::size_t toLastMatch = 0;
    int unreported = 0;
    while (reader.read()) {
        const std::int64_t signedId = reader.getint64(0);
        const auto id = static_cast<std::int32_t>(signedId < 0 ? -1 - signedId : signedId);
        if (idsToLastMatch)
            idsToLastMatch->push_back(id);
        if (signedId < 0) {
            ids.push_back(id);
            toLastMatch = idsToLastMatch ? idsToLastMatch->size() : 0;
        }
        if (++unreported == kRowsPerStep && progress) {
            progress(unreported);
            unreported = 0;
        }
    }
    if (unreported > 0 && progress)
        progress(unreported);
    if (idsToLastMatch)
        idsToLastMatch->resize(toLastMatch);
    return ids;
}

// The worker has a connection of its own. A caller inside a transaction on this file would make
// it wait for that transaction, which waits for the worker; such a caller copies on its own
// thread, inside its transaction.
void SqliteMemberMapper::CopyMembers(const std::string& sourceOwnerId,
                                     const std::string& targetOwnerId,
                                     const std::function<void()>& idle)
{
    if (sourceOwnerId == targetOwnerId)
        return; // copying a list onto itself would first delete every member of it
    if (database_->GetConnection()->intransaction()) {
        CopyMembersWork(sourceOwnerId, targetOwnerId);
        return;
    }
    WaitableThread worker([&] { CopyMembersWork(sourceOwnerId, targetOwnerId); });
    worker.Wait(idle, std::chrono::milliseconds(50));
}

void SqliteMemberMapper::CopyMembersWork(const std::string& sourceOwnerId,
                                         const std::string& targetOwnerId)
{
    SqliteDatabase::ScopedTransaction transaction(*database_);
    std::string columns;
    std::string selected;
    for (const std::string& column : GetColumnNames(false)) {
        if (!columns.empty()) {
            columns += ", ";
            selected += ", ";
        }
        columns += QuoteIdentifier(column);
        selected += column == "owner_id" ? "?" : QuoteIdentifier(column);
    }
    DeleteAll(targetOwnerId);
    database_->ExecuteWithArgs("INSERT INTO members (" + columns + ") SELECT " + selected +
                                   " FROM members WHERE owner_id = ?;",
                               targetOwnerId, sourceOwnerId);
    // Copies that the sequence put past the greatest held id take free ids below it.
    std::int64_t from = -1;
    for (const UnheldMemberId& row : MoveNewRowsToFreeIds(*database_->GetConnection(), from))
        if (row.givenId < 0)
            ThrowNoFreeMemberId();
    transaction.Commit();
}

} // namespace MemberDaemon
