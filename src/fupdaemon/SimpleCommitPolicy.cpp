/*
 * Counts items and commits at a fixed limit and at the end.
 */
#include "fupdaemon/SimpleCommitPolicy.h"

namespace FupDaemon {

SimpleCommitPolicy::SimpleCommitPolicy(int limit) : limit_(limit) {}

void SimpleCommitPolicy::OnItem(const CommitAction& commit)
{
    if (++counter_ == limit_) {
        // Reset first, so the count restarts even if the commit throws.
        counter_ = 0;
        commit();
    }
}

void SimpleCommitPolicy::Finish(const CommitAction& commit)
{
    counter_ = 0;
    commit();
}

} // namespace FupDaemon
