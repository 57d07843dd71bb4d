/*
 * Replaces one outgoing account id by another wherever it is referenced, in the jobs first and
 * then in the mailing lists.
 */
#include "editors/ReplacementOutAccountIdEditor.h"

#include "datalayer/CMailingList.h"
#include "jobdaemon/JobManager.h"
#include "utility/text/StringList.h"

#include <mutex>

ReplacementOutAccountIdEditor::ReplacementOutAccountIdEditor(std::string deletedId,
                                                             DataLayer::CMailingLists& lists,
                                                             JobDaemon::JobManager& jobs)
    : deletedId_(std::move(deletedId)), lists_(lists), jobs_(jobs)
{
}

bool ReplacementOutAccountIdEditor::Apply()
{
    // Either id being empty ends the work before any store is touched.
    if (deletedId_.empty() || replacementId_.empty())
        return false;
    // An error here leaves the lists as they were, since they come second.
    jobs_.ReplaceOutAccount(deletedId_, replacementId_);
    ApplyToLists();
    return true;
}

void ReplacementOutAccountIdEditor::ApplyToLists()
{
    // Held for the whole loop, so count and indexes stay in step.
    const std::lock_guard lock(lists_.GetMutex());
    for (int index = 0; index < lists_.GetCount(); ++index) {
        DataLayer::CMailingList list = lists_.GetAt(index);
        if (list.IsDeleted())
            continue;
        // Duplicates stay: a list naming both servers names the replacement twice.
        StringList ids(list.GetOutgoingAccountIds(), StringList::kUserSeparators, true);
        // With "a" deleted and "b" chosen, a list naming a and c ends up naming b and c.
        ids.Replace(deletedId_, replacementId_);
        list.SetOutgoingAccountIds(ids.Join(" ", "%1%"));
    }
}
