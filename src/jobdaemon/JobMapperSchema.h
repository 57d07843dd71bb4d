// The versioned schema of the job tables in "jobs.db3". The job mapper constructs it on its
// connection and calls Upgrade(-1) each time it opens the file; the configuration upgrade only
// asks IsCurrent.
//
// A file that claims version 9 but still has the jobs layout of the first version (its sixth
// column is force_track_messages) is first repaired: its recipients are rebuilt in the first
// layout and the version reset to 0, so that every script runs again over it.
#pragma once

#include "sqlite3x/SqliteMigration.h"

#include <memory>

namespace JobDaemon {

class JobMapperSchema : public SqliteMigration {
public:
    static constexpr int CurrentVersion = 16;

    // Registers the SQL function split() on the connection (the conversion to lines uses it).
    explicit JobMapperSchema(std::shared_ptr<sqlite3x::sqlite3_connection> connection);

    // The version-9 repair when the file needs it, then the missing scripts up to the target
    // (-1: all). The repair and the scripts each run in one transaction: a failure leaves the
    // file as it was before that step, and raises. A file of a later version than 16 is refused
    // ("Configuration created using a later version ...").
    void Upgrade(int target) override;

private:
    bool NeedsVersion9Repair();
    void RepairVersion9();
};

} // namespace JobDaemon
