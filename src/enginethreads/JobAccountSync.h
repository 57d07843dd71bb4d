// Keeps every job's outgoing accounts in line with those of its source lists, once per pass of
// the job daemon thread.
#pragma once

#include "utility/text/StringList.h"

#include <functional>
#include <map>
#include <string>

namespace DataLayer {
class CMailingLists;
}
namespace JobDaemon {
class Job;
}

// List GUID -> the list's outgoing account ids, for every list not deleted.
using ListOutAccountMap = std::map<std::string, StringList>;
ListOutAccountMap BuildListOutAccountMap(DataLayer::CMailingLists& lists);

// Visits every job of the store.
using JobVisitor = std::function<void(JobDaemon::Job&)>;
using ForEachJob = std::function<void(const JobVisitor&)>;

// Gives each job the accounts of its source lists; GUIDs no list has are passed over. A job of
// several lists gets the accounts of the last of them that the map has, and is saved only when
// that differs from what it holds, so a job of lists that disagree is not saved on every pass.
void SyncJobOutAccounts(const ListOutAccountMap& map, const ForEachJob& forEachJob);
