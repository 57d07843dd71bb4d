// The action logs that every send result of an autoresponder or a follow-up appends to, kept
// open between appends: opening a log costs a dozen system calls, an append one write.
//
// A kept log is given up (and opened again when next needed) once another process has held the
// store mutex since it was opened, since that process may have replaced the file with an upgraded
// copy meanwhile, and when the lists are closed, so that no file of the data folder stays open
// while the folder is backed up or replaced. While it is open its shared lock keeps any other
// table from deleting the file under it.
#pragma once

#include "datalayer/CAction.h"
#include "datalayer/StoreMutex.h"

#include <cstdint>
#include <filesystem>
#include <map>

namespace DataLayer {

class KeptActionLogs {
public:
    // Appends the action in one write to the log at the path (opened with the template store
    // given when it is not kept). Takes the store mutex; raises as CActions does.
    void Append(const std::filesystem::path& log, bool readOnly, ITemplateStore* templateStore,
                const ActionEntry& entry);
    // Closes every kept log.
    void Clear();

private:
    StoreMutex mutex_; // the store mutex, which guards the members below
    std::uint64_t openedInHold_ = 0;
    std::map<std::filesystem::path, CActions> logs_;
};

} // namespace DataLayer
