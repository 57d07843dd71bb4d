// The work order of deleting an outgoing account: jobs and lists name their outgoing accounts by
// id, so before the account goes every job and every list that names it must name the
// replacement the user chose instead.
#pragma once

#include <string>

namespace DataLayer {
class CMailingLists;
}
namespace JobDaemon {
class JobManager;
}

class ReplacementOutAccountIdEditor {
public:
    ReplacementOutAccountIdEditor(std::string deletedId, DataLayer::CMailingLists& lists,
                                  JobDaemon::JobManager& jobs);

    const std::string& GetDeletedId() const { return deletedId_; }
    const std::string& GetReplacementId() const { return replacementId_; }
    // Empty: none was chosen.
    void SetReplacementId(const std::string& id) { replacementId_ = id; }

    // False, changing nothing, without a replacement. Otherwise rewrites every job (all of them
    // or none) and then, under the list store's lock, every live list; true when both are done.
    // Errors of either store propagate.
    bool Apply();

private:
    void ApplyToLists();

    std::string deletedId_;
    std::string replacementId_;
    DataLayer::CMailingLists& lists_;
    JobDaemon::JobManager& jobs_;
};
