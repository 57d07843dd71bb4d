/*
 * Replaces an outgoing account ID by another in the jobs of a real job store and in the mailing
 * lists of a list file. The fixture fills both with IDs in several notations, and ListIds and
 * JobIds read them back after Apply. Jobs and lists change together or not at all: a failure while
 * jobs are rewritten must leave the lists alone too.
 */
#include "datalayer/CMailingList.h"
#include "editors/ReplacementOutAccountIdEditor.h"

#include "../jobdaemon/SchedulerFixture.h"
#include "support/SqliteScript.h"

#include <gtest/gtest.h>

namespace {

class ReplacementTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* ids : {"a,b", "a r", "b;c", "a"}) {
            auto list = lists.GetAt(lists.Append(true));
            list.SetOutgoingAccountIds(ids);
        }
        // Deletion leaves the entry in place, so ListIds still reports it as the fourth.
        lists.GetAt(3).Delete([] {});
        job = store.MakeJob("a b", 1)->GetId();
    }

    std::vector<std::string> ListIds()
    {
        std::vector<std::string> ids;
        for (int index = 0; index < lists.GetCount(); ++index)
            ids.push_back(lists.GetAt(index).GetOutgoingAccountIds());
        return ids;
    }
    std::vector<std::string> JobIds() { return store.Manager().FindJob(job)->GetOutAccountIds().Items(); }

    testsupport::SchedulerStore store;
    DataLayer::CMailingLists lists{store.folder / "LISTS.CST", false, nullptr, nullptr};
    std::int64_t job = 0;
};

TEST_F(ReplacementTest, JobsAndLiveListsNameTheReplacement)
{
    ReplacementOutAccountIdEditor deletion("a", lists, store.Manager());
    EXPECT_FALSE(deletion.Apply()) << "no replacement chosen";
    EXPECT_EQ(ListIds(), (std::vector<std::string>{"a,b", "a r", "b;c", "a"}));

    deletion.SetReplacementId("r");
    EXPECT_TRUE(deletion.Apply());
    // Live lists come back separated by blanks, even "b;c", which never named "a". "a r" becomes
    // "r r", without merging duplicates, and the deleted list keeps "a".
    EXPECT_EQ(ListIds(), (std::vector<std::string>{"r b", "r r", "b c", "a"}));
    EXPECT_EQ(JobIds(), (std::vector<std::string>{"r", "b"}));
}

TEST_F(ReplacementTest, AFailedJobRewriteLeavesJobsAndListsAsTheyWere)
{
    // The trigger aborts any update of a job row, which makes Apply fail in the middle of its
    // work.
    testsupport::CreateDatabaseFromScript(
        "CREATE TRIGGER refuse BEFORE UPDATE ON jobs BEGIN SELECT RAISE(ABORT, 'injected'); END;",
        store.folder / "jobs.db3");
    ReplacementOutAccountIdEditor deletion("a", lists, store.Manager());
    deletion.SetReplacementId("r");
    EXPECT_THROW(deletion.Apply(), std::exception);
    EXPECT_EQ(JobIds(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ListIds(), (std::vector<std::string>{"a,b", "a r", "b;c", "a"}));
}

} // namespace
