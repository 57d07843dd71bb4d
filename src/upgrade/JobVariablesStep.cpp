/*
 * Passes the merge variables of job recipients through the variable store: each text is loaded,
 * adjusted for some jobs, and saved back in the form SaveVariables writes. The current variables
 * serve as the working area, so they are pushed before the walk and popped after it. The schema
 * number is stored last, so an exception during the walk leaves it unwritten.
 */
#include "upgrade/JobVariablesStep.h"

#include "datalayer/MergeVariableArchive.h"
#include "datalayer/MergeVariables.h"
#include "engine/EngineRegistry.h"
#include "jobdaemon/JobManagerStore.h"
#include "upgrade/StepSupport.h"

#include <exception>
#include <string>

namespace Upgrade {

namespace {

const char* const originalMessageVariables[] = {
    "Original-Body",
    "Original-Date",
    "Original-Header",
    "Original-From",
    "Original-From-First-Name",
    "Original-From-Middle-Name",
    "Original-From-Last-Name",
    "Original-From-Email",
    "Original-Subject",
    "Original-From-Name",
};

// The start of the job's name decides, and case counts: "Follow-up: Week 2" matches, "follow-up:
// Week 2" does not.
bool SendsToMembers(const std::string& jobName)
{
    for (const char* prefix :
         {"Message to Subscriber: ", "Message to Subscribers: ", "Follow-up: "})
        if (jobName.starts_with(prefix))
            return true;
    return false;
}

// The thread's own variables come back when the step ends, also on failure.
class SavedVariables {
public:
    SavedVariables() { PushVariables(); }
    ~SavedVariables() { PopVariables(); }
    SavedVariables(const SavedVariables&) = delete;
    SavedVariables& operator=(const SavedVariables&) = delete;
};

} // namespace

void UpgradeSchemaFrom7To8(ProgressHandler& progress)
{
    SavedVariables saved;
    ClearVariables();
    int unreadable = 0;
    JobDaemon::GetJobManager(EngineRegistry::Instance())
        .UpdateAllRecipients(
            [&unreadable](const JobDaemon::Job& job, JobDaemon::Recipient& recipient) {
                // Without this, variables of the previous recipient that this one lacks would be
                // saved into its text.
                ClearVariables();
                try {
                    LoadVariables(recipient.GetPmVariables());
                } catch (const std::exception&) {
                    // A load that threw may have set some variables already, so the lambda leaves
                    // before SaveVariables could store a partial set.
                    ++unreadable;
                    return;
                }
                if (SendsToMembers(job.GetName()))
                    for (const char* name : originalMessageVariables)
                        SetVariable(name, "", false);
                recipient.SetPmVariables(SaveVariables());
            });
    if (unreadable > 0)
        progress.AddNote("<SPAN class=\"error\">The personal values of " +
                         std::to_string(unreadable) +
                         " recipient(s) of outgoing jobs could not be read and were left as "
                         "they were.</SPAN>");
    StoreSchema(8);
}

} // namespace Upgrade
