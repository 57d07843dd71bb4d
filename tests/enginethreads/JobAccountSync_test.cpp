// Jobs follow the outgoing accounts of their source lists: a real jobs database and real list
// files, with the saves counted through the store's change signal.
#include "enginethreads/JobAccountSync.h"

#include "../jobdaemon/JobStoreFixture.h"
#include "datalayer/CMailingList.h"
#include "jobdaemon/Job.h"

#include <gtest/gtest.h>

namespace {

// Each Pass builds a map of the lists' current accounts, lets SyncJobOutAccounts visit the store's
// jobs with it, and returns how many JobChanged signals fired meanwhile. The tests make lists and
// jobs through the helpers, run Pass, and read the accounts back from the store by job id rather
// than from the object that was saved.
class JobAccountSync : public testing::Test {
protected:
    void SetUp() override
    {
        connection_ = store_.signals.JobChanged.connect([this](const JobDaemon::Job&) { ++saves_; });
    }

    DataLayer::CMailingList NewList(const std::string& accounts)
    {
        DataLayer::CMailingList list = lists_.GetAt(lists_.Append(true));
        list.SetOutgoingAccountIds(accounts);
        return list;
    }
    std::int64_t NewJob(const std::vector<std::string>& guids, const std::string& accounts)
    {
        auto job = store_.Mapper().CreateRegularJob("", "uri");
        StringList sources;
        for (const auto& guid : guids)
            sources.Add(guid);
        job->SetSourceListGuids(sources);
        job->SetOutAccountIds(StringList(accounts, StringList::kUserSeparators, true));
        job->Save();
        return job->GetId();
    }
    std::vector<std::string> Accounts(std::int64_t id)
    {
        return store_.Mapper().FindJob(id)->GetOutAccountIds().Items();
    }
    int Pass()
    {
        // Creating the jobs also went through Save, so the counter starts afresh here; otherwise
        // the first pass would count the setup's saves as its own.
        saves_ = 0;
        SyncJobOutAccounts(BuildListOutAccountMap(lists_), [this](const JobVisitor& visit) {
            store_.Mapper().ForEachJob(visit);
        });
        return saves_;
    }

    testsupport::JobStore store_;
    TemplateRepository listTemplates_{testsupport::MakeScratchFolder("lists") / "messages.db3"};
    DataLayer::CMailingLists lists_{store_.folder / "LISTS.CST", false, &listTemplates_, nullptr};
    boost::signals2::scoped_connection connection_;
    int saves_ = 0;
};

TEST_F(JobAccountSync, JobsTakeTheirListsAccountsAndAreSavedOnlyOnChange)
{
    auto a = NewList("acc1, acc2");
    auto empty = NewList("");
    std::int64_t follows = NewJob({a.GetGuid()}, "old");
    std::int64_t emptied = NewJob({empty.GetGuid()}, "acc9");
    std::int64_t orphan = NewJob({"{no-such-list}"}, "keep");

    // The two saves are follows, going from old to acc1 and acc2, and emptied, going from acc9 to
    // nothing. A list without accounts still decides for its job, whereas orphan's guid matches no
    // list and its job is left as it was.
    EXPECT_EQ(Pass(), 2);
    EXPECT_EQ(Accounts(follows), (std::vector<std::string>{"acc1", "acc2"}));
    EXPECT_TRUE(Accounts(emptied).empty());
    EXPECT_EQ(Accounts(orphan), std::vector<std::string>{"keep"});
    EXPECT_EQ(Pass(), 0) << "nothing changed, nothing saved";
}

TEST_F(JobAccountSync, AJobOfListsThatDisagreeTakesTheLastOnesAccountsAndStaysSaved)
{
    auto first = NewList("acc1");
    auto second = NewList("acc2");
    std::int64_t job = NewJob({first.GetGuid(), second.GetGuid()}, "acc1");
    EXPECT_EQ(Pass(), 1);
    EXPECT_EQ(Accounts(job), std::vector<std::string>{"acc2"});
    // Applying the lists one after another would move the job from acc2 to acc1 and back on each
    // pass, saving every time. Zero saves shows that only the final value is compared with the
    // stored one.
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_EQ(Pass(), 0) << "not saved again on every pass";
}

TEST_F(JobAccountSync, ADeletedListLeavesItsJobsAlone)
{
    auto list = NewList("acc1");
    std::int64_t job = NewJob({list.GetGuid()}, "acc7");
    // The job still names the deleted list's guid, but the map is built anew in Pass and no longer
    // has accounts for it.
    list.Delete({});
    EXPECT_EQ(Pass(), 0);
    EXPECT_EQ(Accounts(job), std::vector<std::string>{"acc7"});
}

} // namespace
