// The SQL scripts of the jobs database "jobs.db3", in order: script i takes the job tables from
// version i to version i + 1 (PRAGMA user_version). The last one leaves the tables jobs, lines,
// recipients and enqueued_recipients with the recipient-count triggers and their indexes.
//
// Every script runs from the first on a new file, so a new file and an upgraded one reach the
// same layout by the same path. Each statement stands on one line.
#pragma once

#include <string>
#include <vector>

namespace JobDaemon {

const std::vector<std::string>& JobMapperScripts();

} // namespace JobDaemon
