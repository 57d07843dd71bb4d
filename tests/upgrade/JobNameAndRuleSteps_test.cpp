// Steps 1 and 2 over the engine put together as at start-up, in the test's own data folder.
#include "ProgressRecorder.h"
#include "upgrade/JobNameAndRuleSteps.h"

#include "applydaemon/BuiltInRuleAccess.h"
#include "applydaemon/BuiltInRuleNames.h"
#include "applydaemon/NamedRules.h"
#include "datalayer/BuiltInRuleSets.h"
#include "datalayer/CRuleInMem.h"
#include "engine/EngineRegistry.h"
#include "engine/TemplateRepository.h"
#include "enginethreads/EngineAssembly.h"
#include "jobdaemon/JobManagerStore.h"
#include "upgrade/StepSupport.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace Upgrade;
using namespace ApplyDaemon;

using upgradetest::ProgressRecorder;

namespace {

// Both tests work on the one engine installed for the suite, while gtest builds a new fixture
// object, and so a new progress_, for each test.
class Steps : public testing::Test {
protected:
    static void SetUpTestSuite() { InstallEngine(EngineRegistry::Instance()); }

    // Stores a template under the uri that a job will refer to. Step 1 reaches the subject through
    // that uri and builds the job's new name from it.
    static void SaveTemplate(const std::string& uri, const std::string& subject)
    {
        CMessage message;
        message.SetSubject(subject);
        auto stored = EngineRegistry::Instance().GetTemplateRepository().OpenTemplate(uri);
        stored->SetMessage(message);
        stored->Save();
    }

    ProgressRecorder progress_;
};

// Checks the naming rule alone, without engine or stores: the old name and the template uri choose
// a prefix, and the subject "Hi" normally follows it.
TEST(NewJobNameTest, NamesJobsByTheirOldNameAndTemplate)
{
    struct Case {
        const char* oldName;
        const char* uri;
        const char* expected;
    } cases[] = {
        {"TODO: reply", "x", "Response Message: Hi"},
        {"job name", "7.FLU.{K}", "Follow-up: Hi"},
        {"job name", "7.RUL.{K}", "Hi"},
        {"TODO: test job", "x", "Test Message"},
        {"TODO: job name", "{A-B}", "Message To Subscriber: Hi"},
        {"TODO: job name", "A{B}", "Hi"},
        {"TODO: Forwarder", "x", "Forwarded Message: Hi"},
        {"todo: reply", "x", "Hi"},
        {"My broadcast", "x", "Hi"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewJobName(c.oldName, c.uri, "Hi"), c.expected) << c.oldName << " " << c.uri;
}

TEST_F(Steps, Step1RenamesJobsAndDeletesThoseWhoseTemplateIsGone)
{
    JobDaemon::JobManager& jobs = JobDaemon::GetJobManager(EngineRegistry::Instance());
    SaveTemplate("3.FLU.{K1}", "Day two");
    SaveTemplate("{B7}", "Welcome");
    // Expected name by job id; an empty name marks a job that the step must delete.
    std::map<std::int64_t, std::string> expected;
    auto add = [&](const std::string& name, const std::string& uri, const std::string& renamed) {
        auto job = jobs.CreateRegularJob(name, uri);
        job->Save();
        // The id is read after Save, once the job is in the store, because the results are matched
        // by id.
        expected[job->GetId()] = renamed;
    };
    add("job name", "3.FLU.{K1}", "Follow-up: Day two");
    add("TODO: job name", "{B7}", "Message To Subscriber: Welcome");
    // No template was saved under this uri, so the job has nothing to take a name from.
    add("TODO: reply", "{gone}", "");

    UpgradeSchemaFrom1To2(progress_);

    std::map<std::int64_t, std::string> names;
    jobs.ForEachJob([&names](JobDaemon::Job& job) { names[job.GetId()] = job.GetName(); });
    // With the marked jobs taken out, comparing the whole maps finds a wrong name, a lost job and
    // a job that should have been deleted.
    std::erase_if(expected, [](const auto& entry) { return entry.second.empty(); });
    EXPECT_EQ(names, expected);
    EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 2);
}

// Marks rules with flags before the step, so that afterwards a rule carried over can be told from
// one made afresh.
TEST_F(Steps, Step2MakesTheOldRuleTheMemberRemovalRuleOfMailingListsOnly)
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    // A new list already has its built-in rules, which is why they can be loaded by name below
    // without being added first.
    DataLayer::CMailingList mailingList =
        lists.GetAt(DataLayer::CreateMailingList(lists, DataLayer::kindMailingList));
    DataLayer::CMailingList autoresponder =
        lists.GetAt(DataLayer::CreateMailingList(lists, DataLayer::kindAutoresponder));
    // The old rule as a schema-2 list had it: it stopped processing and tested a subject.
    DataLayer::CRuleInMem old;
    ASSERT_TRUE(LoadNamedRule(mailingList, kLeadAlreadyAddedRule, old));
    old.SetStopProcessing(1);
    old.SetUseSubjectWords(1);
    ASSERT_TRUE(SaveNamedRule(old, kLeadAlreadyAddedRule, true, true, mailingList));
    DataLayer::CRuleInMem removal;
    ASSERT_TRUE(LoadNamedRule(mailingList, kLeadRemovalRule, removal));
    // This mark has to be gone after the step, which shows that the removal rule was reset and not
    // kept.
    removal.SetUseFromAddresses(1);
    ASSERT_TRUE(SaveNamedRule(removal, kLeadRemovalRule, true, true, mailingList));
    // Taken before the step, to show that a list of another kind neither gains nor loses a rule.
    const int autoresponderRules = CountLiveRules(autoresponder.GetRules());

    UpgradeSchemaFrom2To3(progress_);

    DataLayer::CRules rules = mailingList.GetRules();
    int removeOnly = FindRuleByName(rules, kRemoveOnlyMembersRule);
    ASSERT_GE(removeOnly, 0);
    // Searching on from the next index finds a second rule of that name, if the step had made one;
    // a negative result means none.
    EXPECT_LT(FindRuleByName(rules, kRemoveOnlyMembersRule, removeOnly + 1), 0) << "only one";
    DataLayer::CRuleInMem converted;
    ASSERT_TRUE(LoadNamedRule(mailingList, kRemoveOnlyMembersRule, converted));
    EXPECT_EQ(converted.GetStopProcessing(), 0);
    // The subject flag set above survives, so this is the old rule under its new name; only its
    // stop flag was cleared.
    EXPECT_EQ(converted.GetUseSubjectWords(), 1);
    DataLayer::CRuleInMem fresh;
    ASSERT_TRUE(LoadNamedRule(mailingList, kLeadAlreadyAddedRule, fresh));
    // The old name now belongs to a fresh rule without the subject flag.
    EXPECT_EQ(fresh.GetUseSubjectWords(), 0);
    // Loads into the object that still holds 1 from above, so the 0 expected next has to come from
    // the list.
    ASSERT_TRUE(LoadNamedRule(mailingList, kLeadRemovalRule, removal));
    EXPECT_EQ(removal.GetUseFromAddresses(), 0);
    EXPECT_EQ(CountLiveRules(autoresponder.GetRules()), autoresponderRules);
    EXPECT_EQ(GetSettingInt(Settings::Schema::Version), 3);
}

} // namespace
