// The broadcast schedule in "scheduler.db3": one row of the table broadcasts per broadcast that
// has not been dispatched yet, with its dispatch time as "20240507T093000" (local time) so that
// texts compare in time order. Each thread works on its own connection.
#pragma once

#include "deliverydaemon/ScheduledBroadcast.h"

#include "sqlite3x/SqliteDatabase.h"
#include "sqlite3x/SqliteMigration.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DeliveryDaemon {

class SchedulerMapper {
public:
    // The table and its index on the dispatch time: schema version 2.
    class Schema : public SqliteMigration {
    public:
        explicit Schema(std::shared_ptr<sqlite3x::sqlite3_connection> connection);
    };

    // The row id and why the row cannot be read.
    using UnreadableRow = std::function<void(std::int64_t id, const std::string& error)>;

    // Drops every connection, then brings the file at the path to the current schema; a file of a
    // later schema is refused with database_error and left as it is.
    void Open(const std::filesystem::path& path);
    void Close();

    void Insert(const ScheduledBroadcast& broadcast);
    // The rows due by the process clock's now, in the order the query gives them. A row that
    // cannot be read goes to `unreadable` instead, so it keeps no other row from its dispatch.
    std::vector<ScheduledBroadcastRecord> GetDue(const UnreadableRow& unreadable);
    void Delete(std::int64_t id);

private:
    SqliteDatabase database_;
};

} // namespace DeliveryDaemon
