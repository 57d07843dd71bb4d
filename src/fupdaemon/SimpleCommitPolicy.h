// When the follow-up run writes: after every N dispatched members of a list, and once when the
// list is done.
#pragma once

#include "fupdaemon/FupScheduler.h"

namespace FupDaemon {

class SimpleCommitPolicy : public FupScheduler::ICommitPolicy {
public:
    explicit SimpleCommitPolicy(int limit);

    // Commits when this item is the limit's.
    void OnItem(const CommitAction& commit) override;
    // Commits, and counts from 0 again.
    void Finish(const CommitAction& commit) override;

private:
    int limit_;
    int counter_ = 0;
};

} // namespace FupDaemon
