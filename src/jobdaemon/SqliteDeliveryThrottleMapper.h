// Throttle rules, recorded deliveries and departures in three tables of the jobs database,
// throttle_rules, deliveries and departures, made whenever the file is opened (they are not part
// of the job tables' versioned schema). Each calling thread gets its own connection.
//
// Deliveries and departures are dated in local time as ISO basic text ("20120919T140322"), which orders
// correctly as text, so a window is one text comparison.
#pragma once

#include "jobdaemon/DeliveryThrottleMapper.h"
#include "sqlite3x/SqliteDatabase.h"

#include <filesystem>
#include <string>
#include <vector>

namespace JobDaemon {

class SqliteDeliveryThrottleMapper : public DeliveryThrottleMapper {
public:
    explicit SqliteDeliveryThrottleMapper(const std::filesystem::path& path);

    // Works on the file at `path` from now on and makes sure its tables exist (one
    // transaction). SQL errors raise sqlite3x::database_error.
    void Open(const std::filesystem::path& path);
    // Lets go of every connection, so that the file can be deleted; the next use reopens it.
    void CloseAllConnections();

    std::vector<ThrottleRule> GetRules(const std::string& key) override;
    void SetRules(const std::string& key, const std::vector<ThrottleRule>& rules) override;
    int GetDeliveredCount(const std::string& key, int minutes) override;
    void RecordDeliveries(const std::string& key, int count) override;
    void PurgeDeliveries(const std::string& key, int minutes) override;
    int GetDepartedCount(const std::string& key, int minutes) override;
    void RecordDepartures(const std::string& key,
                          const std::vector<boost::posix_time::ptime>& times) override;

    // The current local time to the second, and that time `minutes` earlier, as stored.
    static std::string FormatTimeNow();
    static std::string FormatTimeMinutesAgo(int minutes);

private:
    SqliteDatabase database_;
};

} // namespace JobDaemon
