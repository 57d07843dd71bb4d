#include "memberdaemon/HeldMemberIds.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"

#include <algorithm>
#include <stdexcept>

namespace MemberDaemon {

namespace {

// The sequence never gives 0 (another program may store a member there): neither does a search
// for a free id.
constexpr std::int64_t kLeastGivenId = 1;

std::int64_t ReadInt64(sqlite3x::sqlite3_connection& connection, std::string_view sql)
{
    return sqlite3x::sqlite3_command(connection, sql).executeint64();
}

// The id sequence of an AUTOINCREMENT table lives in "sqlite_sequence"; a table made by another
// program without AUTOINCREMENT has none.
bool HasIdSequence(sqlite3x::sqlite3_connection& connection)
{
    return connection.tableexists("sqlite_sequence");
}

std::int64_t GreatestHeldId(sqlite3x::sqlite3_connection& connection)
{
    return ReadInt64(
        connection, "SELECT COALESCE(MAX(id), -1) FROM members WHERE id BETWEEN 0 AND 2147483647;");
}

std::vector<UnheldMemberId> ReadRows(sqlite3x::sqlite3_connection& connection,
                                     const std::string& condition)
{
    std::vector<UnheldMemberId> rows;
    sqlite3x::sqlite3_command command(connection, "SELECT id, email FROM members WHERE " +
                                                      condition + " ORDER BY id;");
    sqlite3x::sqlite3_reader reader = command.executereader();
    while (reader.read())
        rows.push_back({reader.getint64(0), -1, reader.getstring(1)});
    return rows;
}

// Up to `count` ids from `from` to `to` that no row holds, ascending: one walk of the held ids
// there, which stops once it has found enough.
std::vector<std::int64_t> FreeIds(sqlite3x::sqlite3_connection& connection, std::int64_t from,
                                  std::int64_t to, std::size_t count)
{
    std::vector<std::int64_t> free;
    if (count == 0 || from > to)
        return free;
    sqlite3x::sqlite3_command command(
        connection, "SELECT id FROM members WHERE id BETWEEN ? AND ? ORDER BY id;");
    command.bind(1, from);
    command.bind(2, to);
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::int64_t candidate = from;
    while (free.size() < count && candidate <= to) {
        const std::int64_t held = reader.read() ? reader.getint64(0) : to + 1;
        for (; candidate < held && free.size() < count; ++candidate)
            free.push_back(candidate);
        candidate = held + 1;
    }
    return free;
}

// Each row in turn takes the next free id at `from` or above, and once those run out one below
// it; a row left without one keeps its id and the given id -1. The rows are read before the first
// is moved, so that no walk meets a row it moved.
void GiveFreeIds(sqlite3x::sqlite3_connection& connection, std::vector<UnheldMemberId>& rows,
                 std::int64_t from)
{
    from = std::max(from, kLeastGivenId);
    std::vector<std::int64_t> ids = FreeIds(connection, from, kGreatestMemberId, rows.size());
    const std::vector<std::int64_t> below =
        FreeIds(connection, kLeastGivenId, from - 1, rows.size() - ids.size());
    ids.insert(ids.end(), below.begin(), below.end());
    sqlite3x::sqlite3_command renumber(connection, "UPDATE members SET id = ? WHERE id = ?;");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        rows[i].givenId = ids[i];
        renumber.bind(1, ids[i]);
        renumber.bind(2, rows[i].storedId);
        renumber.executenonquery();
    }
}

void SetSequence(sqlite3x::sqlite3_connection& connection, std::int64_t value)
{
    if (!HasIdSequence(connection))
        return;
    sqlite3x::sqlite3_command setSequence(
        connection, "UPDATE sqlite_sequence SET seq = ? WHERE name = 'members';");
    setSequence.bind(1, value);
    setSequence.executenonquery();
}

constexpr const char* kUnheldIds = "id < 0 OR id > 2147483647";

} // namespace

std::int32_t HeldMemberId(std::int64_t storedId)
{
    if (storedId < 0 || storedId > kGreatestMemberId)
        throw UnheldMemberIdError("A member is stored under the id " + std::to_string(storedId) +
                                  ", which this program cannot hold; it gets another id when its "
                                  "list is opened again.");
    return static_cast<std::int32_t>(storedId);
}

// MIN and MAX of the id are one seek each at the ends of the table.
bool HasUnheldMemberIds(sqlite3x::sqlite3_connection& connection)
{
    if (connection.executeint("SELECT COALESCE((SELECT MIN(id) FROM members) < 0 OR (SELECT "
                              "MAX(id) FROM members) > 2147483647, 0);") != 0)
        return true;
    return HasIdSequence(connection) &&
           connection.executeint("SELECT COALESCE((SELECT seq FROM sqlite_sequence WHERE name = "
                                 "'members') > 2147483647, 0);") != 0;
}

std::vector<UnheldMemberId> GiveHeldMemberIds(sqlite3x::sqlite3_connection& connection)
{
    const bool hasSequence = HasIdSequence(connection);
    const std::int64_t sequence =
        hasSequence ? ReadInt64(connection, "SELECT COALESCE((SELECT seq FROM sqlite_sequence "
                                            "WHERE name = 'members'), 0);")
                    : 0;
    std::int64_t last = GreatestHeldId(connection);
    if (sequence <= kGreatestMemberId)
        last = std::max(last, sequence);
    std::vector<UnheldMemberId> unheld = ReadRows(connection, kUnheldIds);
    GiveFreeIds(connection, unheld, last + 1);
    for (const UnheldMemberId& row : unheld)
        last = std::max(last, row.givenId);
    if (hasSequence)
        SetSequence(connection, std::max<std::int64_t>(last, 0));
    return unheld;
}

std::vector<UnheldMemberId> MoveNewRowsToFreeIds(sqlite3x::sqlite3_connection& connection,
                                                 std::int64_t& from)
{
    std::vector<UnheldMemberId> rows = ReadRows(connection, "id > 2147483647");
    if (rows.empty())
        return rows;
    if (from < 0)
        from = GreatestHeldId(connection) + 1;
    GiveFreeIds(connection, rows, from);
    for (const UnheldMemberId& row : rows)
        if (row.givenId >= 0)
            from = row.givenId + 1;
    if (HasIdSequence(connection))
        connection.executenonquery("UPDATE sqlite_sequence SET seq = 2147483647 WHERE name = "
                                   "'members' AND seq > 2147483647;");
    return rows;
}

// Every id of the range is held: a row past it would be read as another member.
void ThrowNoFreeMemberId()
{
    throw std::runtime_error("The members file has no free id left for another member.");
}

} // namespace MemberDaemon
