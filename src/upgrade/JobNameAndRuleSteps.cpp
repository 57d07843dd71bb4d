/*
 * Holds two separate steps, each of which stores its schema number after its work is done. The
 * first walks over the jobs and derives a name from the old name, the template URI and the
 * template's subject. The second walks over the lists, completes their built-in rules and, for
 * mailing lists only, reworks two of them by name.
 */
#include "upgrade/JobNameAndRuleSteps.h"

#include "applydaemon/BuiltInRuleAccess.h"
#include "applydaemon/BuiltInRuleNames.h"
#include "applydaemon/LeadSettings.h"
#include "applydaemon/NamedRules.h"
#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CRuleInMem.h"
#include "engine/EngineRegistry.h"
#include "engine/TemplateRepository.h"
#include "jobdaemon/JobManagerStore.h"
#include "upgrade/StepSupport.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Upgrade {

namespace {

// Compared with the exception's text, so it must match the repository's message exactly. Otherwise
// a missing template would end the step instead of getting its job deleted.
const char noSuchTemplate[] = "No such template.";

// False when the template is gone; other failures are raised.
bool ReadTemplateSubject(const std::string& uri, std::string& subject)
{
    try {
        subject =
            EngineRegistry::Instance().GetTemplateRepository().GetTemplateMessage(uri).GetSubject();
        return true;
    } catch (const std::runtime_error& error) {
        if (std::string(error.what()) != noSuchTemplate)
            throw;
        return false;
    }
}

// The old rule's record becomes "Remove Only Members Rule"; the one the built-in set added beside
// it goes, and the set is put in place again, which gives a new "Lead Already Added Rule".
void SplitLeadAlreadyAddedRule(DataLayer::CMailingList& list)
{
    using namespace ApplyDaemon;
    DataLayer::CRuleInMem rule;
    // The position is remembered before the renaming, because afterwards it is what tells the
    // converted record from another rule with the same new name.
    int index = FindRuleByName(list.GetRules(), kLeadAlreadyAddedRule);
    if (index < 0 || !LoadNamedRule(list, kLeadAlreadyAddedRule, rule))
        return;
    rule.SetName(kRemoveOnlyMembersRule);
    rule.SetStopProcessing(0);
    if (!SaveNamedRule(rule, kLeadAlreadyAddedRule, true, true, list))
        return;
    DataLayer::CRules rules = list.GetRules();
    DeleteOtherRulesNamed(rules, kRemoveOnlyMembersRule, index);
    DataLayer::EnsureBuiltInRules(list);
}

void ClearLeadRemovalSenderTest(DataLayer::CMailingList& list)
{
    DataLayer::CRuleInMem rule;
    if (!ApplyDaemon::LoadLeadRemovalRule(list, rule))
        return;
    rule.SetUseFromAddresses(0);
    ApplyDaemon::SaveLeadRemovalRule(rule, list);
}

} // namespace

std::string NewJobName(const std::string& oldName, const std::string& templateUri,
                       const std::string& subject)
{
    if (oldName == "TODO: reply")
        return "Response Message: " + subject;
    if (oldName == "job name" && templateUri.find(".FLU.") != std::string::npos)
        return "Follow-up: " + subject;
    if (oldName == "TODO: test job")
        return "Test Message";
    if (oldName == "TODO: job name" && templateUri.starts_with("{"))
        return "Message To Subscriber: " + subject;
    if (oldName == "TODO: Forwarder")
        return "Forwarded Message: " + subject;
    return subject;
}

void UpgradeSchemaFrom1To2(ProgressHandler&)
{
    JobDaemon::JobManager& jobs = JobDaemon::GetJobManager(EngineRegistry::Instance());
    // Ids are collected and the jobs deleted after the walk, so the set of jobs does not change
    // while ForEachJob goes through it.
    std::vector<std::int64_t> withoutTemplate;
    jobs.ForEachJob([&withoutTemplate](JobDaemon::Job& job) {
        std::string subject;
        if (!ReadTemplateSubject(job.GetTemplateUri(), subject)) {
            withoutTemplate.push_back(job.GetId());
            return;
        }
        job.SetName(NewJobName(job.GetName(), job.GetTemplateUri(), subject));
        job.Save();
    });
    for (std::int64_t id : withoutTemplate)
        jobs.DeleteJob(id);
    StoreSchema(2);
}

void UpgradeSchemaFrom2To3(ProgressHandler& progress)
{
    ForEachList(progress, [](DataLayer::CMailingList& list) {
        // Done before the autoresponder test, so autoresponders get the built-in rules too. For
        // mailing lists it also comes before the two rule changes, which look up their rules by
        // name and do nothing when one is missing.
        DataLayer::EnsureBuiltInRules(list);
        if (list.IsAutoresponder())
            return;
        SplitLeadAlreadyAddedRule(list);
        ClearLeadRemovalSenderTest(list);
    });
    StoreSchema(3);
}

} // namespace Upgrade
