#include "memberdaemon/HeldMemberIds.h"

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Reader.h"

#include <algorithm>
#include <stdexcept>

namespace MemberDaemon {

namespace {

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

constexpr const char* kUnheldIds = "id < 0 OR id > 2147483647";

} // namespace

std::int32_t HeldMemberId(std::int64_t storedId)
{
    if (storedId < 0 || storedId > kGreatestMemberId)
        throw std::runtime_error("A member is stored under the id " + std::to_string(storedId) +
                                 ", which this program cannot hold; it gets another id when the "
                                 "lists are opened again.");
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
    std::int64_t last = ReadInt64(connection, "SELECT COALESCE(MAX(id), -1) FROM members WHERE "
                                              "id BETWEEN 0 AND 2147483647;");
    if (sequence <= kGreatestMemberId)
        last = std::max(last, sequence);
    std::vector<UnheldMemberId> unheld;
    {
        sqlite3x::sqlite3_command command(connection,
                                          std::string("SELECT id, email FROM members WHERE ") +
                                              kUnheldIds + " ORDER BY id;");
        sqlite3x::sqlite3_reader reader = command.executereader();
        while (reader.read())
            unheld.push_back({reader.getint64(0), -1, reader.getstring(1)});
    }
    sqlite3x::sqlite3_command renumber(connection, "UPDATE members SET id = ? WHERE id = ?;");
    for (UnheldMemberId& row : unheld) {
        if (last >= kGreatestMemberId)
            break; // no free id: the row stays as it is
        row.givenId = ++last;
        renumber.bind(1, row.givenId);
        renumber.bind(2, row.storedId);
        renumber.executenonquery();
    }
    if (hasSequence) {
        sqlite3x::sqlite3_command setSequence(
            connection, "UPDATE sqlite_sequence SET seq = ? WHERE name = 'members';");
        setSequence.bind(1, std::max<std::int64_t>(last, 0));
        setSequence.executenonquery();
    }
    return unheld;
}

} // namespace MemberDaemon
