// The messenger's transaction over a real main template store (messages.db3) and a job store
// that keeps the job store's promises: its intermediate folder, jobs of the main store copied in
// with their settings only and merged back, commit and discard, a failed merge tried again, and
// a folder that cannot be deleted.
#include "deliverydaemon/DeleteFolderWithRetry.h"
#include "deliverydaemon/MessengerTransaction.h"

#include "FakeJobStore.h"

#include "datalayer/SqliteTemplateMapper.h"
#include "engine/TemplateRepository.h"
#include "utility/files/TempFolder.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using deliverytest::FakeJobStore;
using deliverytest::FakeRecipient;
using DeliveryDaemon::MessengerTransaction;
namespace fs = std::filesystem;

CMessage Message(const std::string& subject)
{
    CMessage message;
    message.SetSubject(subject);
    message.SetBody("Hello", false);
    return message;
}

// A main job store whose merge fails while `failMerge` is set.
class FailingJobStore : public FakeJobStore {
public:
    // Throws before the base class is called, so a failed merge leaves `jobs` exactly as it was.
    // The check runs on each call, so a test can clear `failMerge` and commit the same transaction
    // again.
    void MergeFrom(DeliveryDaemon::IJobStore& other, const Progress& progress) override
    {
        if (failMerge)
            throw std::runtime_error("jobs.db3 is locked");
        FakeJobStore::MergeFrom(other, progress);
    }
    bool failMerge = false;
};

// Members are built in the order they are declared: `folder_` has to exist before `templates_`
// opens messages.db3 in it. Each test makes its transaction as a local, so it is destroyed before
// the stores it was given.
class TransactionTest : public testing::Test {
protected:
    fs::path folder_ = testsupport::MakeScratchFolder("main");
    TemplateRepository templates_{folder_ / "messages.db3"};
    FailingJobStore jobs_;

    // Opens a mapper of its own on the main file, so the tests see what is stored there and not
    // what `templates_` may hold. Sorting makes the comparisons independent of the order of the
    // rows.
    std::vector<std::string> MainTemplateUris()
    {
        SqliteTemplateMapper mapper(folder_ / "messages.db3", nullptr);
        std::vector<std::string> uris = mapper.GetUris();
        std::sort(uris.begin(), uris.end());
        return uris;
    }

    // A job of the main store with settings and three recipients.
    void PutMainJob(const std::string& uri)
    {
        auto job = jobs_.CreateRegularJob(uri);
        job->SetName("Reply");
        job->SetOutAccountIds(StringList("1 2", " "));
        job->SetSourceListGuids(StringList("{G}", " "));
        job->SetReturnPath("list@example.com");
        // These three are the base of the counts in the tests: a copy in a transaction must not
        // hold them, and the main job must still have them after a discard.
        for (const char* address : {"a@example.com", "b@example.com", "c@example.com"})
            job->AddRecipient(address, "", "", true);
        job->Save();
    }
};

TEST_F(TransactionTest, LivesInAFolderOfItsOwnThatGoesWithIt)
{
    // Declared outside the block because the path is checked after the transaction has been
    // destroyed.
    fs::path folder;
    {
        MessengerTransaction transaction(jobs_, templates_);
        folder = transaction.GetFolder();
        EXPECT_EQ(folder.parent_path(), GetTempFolder());
        EXPECT_TRUE(fs::exists(folder / "messages.db3"));
        EXPECT_TRUE(fs::exists(folder / "jobs.db3"));
        // Work that is never committed: the destructor has to drop the template and the job along
        // with the folder, so both main stores are empty afterwards.
        transaction.CreateMessageJob(Message("test"))->AddRecipient("a@example.com", "", "", true);
    }
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(MainTemplateUris().empty());
    EXPECT_TRUE(jobs_.jobs.empty());
}

TEST_F(TransactionTest, AMainJobIsCopiedInWithItsSettingsOnlyAndFoundAgain)
{
    PutMainJob("uri:reply");
    MessengerTransaction transaction(jobs_, templates_);
    auto copy = transaction.FindJob("uri:reply");
    ASSERT_TRUE(copy);
    copy->AddRecipient("d@example.com", "Dee", "vars", true);
    // One recipient and not four: the three of the main job were not copied in. That is what lets
    // the merge add recipients without doubling the old ones.
    EXPECT_EQ(copy->GetRecipientIds().size(), 1u);
    EXPECT_EQ(jobs_.JobOf("uri:reply").recipients.size(), 3u);

    // Taken after the first lookup, so that an unchanged count shows the second one was answered
    // from the transaction's own store.
    const int mainLookups = jobs_.findCalls;
    auto again = transaction.FindOrCreateJob("uri:reply");
    EXPECT_EQ(again->GetId(), copy->GetId());
    EXPECT_EQ(jobs_.findCalls, mainLookups);
    EXPECT_FALSE(transaction.FindJob("uri:unknown"));

    // The merge treats settings and recipients differently. The new name replaces "Reply", while
    // the recipient is appended: 3 in the main job plus 1 in the copy gives 4, the new one last.
    again->SetName("Reply again");
    transaction.Commit({});
    const deliverytest::FakeJobRow& merged = jobs_.JobOf("uri:reply");
    EXPECT_EQ(jobs_.jobs.size(), 1u);
    EXPECT_EQ(merged.name, "Reply again");
    EXPECT_EQ(merged.accountIds.Items(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(merged.returnPath, "list@example.com");
    ASSERT_EQ(merged.recipients.size(), 4u);
    EXPECT_EQ(merged.recipients.back(), (FakeRecipient{"d@example.com", "Dee", "vars", true}));
}

TEST_F(TransactionTest, CommitMovesTheWorkAndTheSameTemplateThenReusesTheCommittedJob)
{
    MessengerTransaction transaction(jobs_, templates_);
    const fs::path firstFolder = transaction.GetFolder();
    const std::string uri = transaction.StoreTemplate(Message("Welcome"));
    transaction.FindOrCreateJob(uri)->AddRecipient("a@example.com", "", "", false);
    int progressCalls = 0;
    // The callback must run at least twice during a commit; the exact number is left open so that
    // the steps may change.
    transaction.Commit([&progressCalls] { ++progressCalls; });

    EXPECT_EQ(MainTemplateUris(), std::vector<std::string>{uri});
    EXPECT_EQ(templates_.GetTemplateSubject(uri), "Welcome");
    EXPECT_EQ(jobs_.JobOf(uri).recipients.size(), 1u);
    EXPECT_GE(progressCalls, 2);
    EXPECT_FALSE(fs::exists(firstFolder));
    // A commit leaves the transaction usable: it now works in another folder with a template store
    // of its own.
    EXPECT_NE(transaction.GetFolder(), firstFolder);
    EXPECT_TRUE(fs::exists(transaction.GetFolder() / "messages.db3"));

    // The new folder knows nothing of this template's job, so it has to be found in the main
    // store. The second commit then adds to it: one job, 1 + 1 = 2 recipients.
    transaction.FindOrCreateJob(uri)->AddRecipient("b@example.com", "", "", false);
    transaction.Commit({});
    EXPECT_EQ(jobs_.jobs.size(), 1u);
    EXPECT_EQ(jobs_.JobOf(uri).recipients.size(), 2u);
    EXPECT_FALSE(jobs_.JobOf(uri).temporary);
}

TEST_F(TransactionTest, DiscardLeavesTheMainStoresUntouched)
{
    PutMainJob("uri:reply");
    // Gives the main store one template from before the transaction, so the checks can tell
    // "unchanged" from "emptied".
    const std::string kept = templates_.SaveNewTemplate(Message("kept"));
    MessengerTransaction transaction(jobs_, templates_);
    transaction.FindJob("uri:reply")->AddRecipient("d@example.com", "", "", true);
    transaction.CreateMessageJob(Message("forward"))->AddRecipient("e@example.com", "", "", false);
    const fs::path folder = transaction.GetFolder();

    transaction.Renew(true);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(MainTemplateUris(), std::vector<std::string>{kept});
    EXPECT_EQ(jobs_.jobs.size(), 1u);
    EXPECT_EQ(jobs_.JobOf("uri:reply").recipients.size(), 3u);

    // The renewed transaction starts empty: a commit now brings nothing.
    transaction.Commit({});
    EXPECT_EQ(MainTemplateUris(), std::vector<std::string>{kept});
    EXPECT_EQ(jobs_.JobOf("uri:reply").recipients.size(), 3u);
}

TEST_F(TransactionTest, EachMessageJobHasATemplateOfItsOwn)
{
    MessengerTransaction transaction(jobs_, templates_);
    // Both messages have the same subject and body, so equal content must not lead to a shared
    // template or job.
    auto first = transaction.CreateMessageJob(Message("same"));
    auto second = transaction.CreateMessageJob(Message("same"));
    EXPECT_NE(first->GetTemplateUri(), second->GetTemplateUri());
    EXPECT_NE(first->GetId(), second->GetId());
    first->AddRecipient("a@example.com", "", "", false);
    second->AddRecipient("b@example.com", "", "", false);
    // Copied before the commit, so that the check below does not need a handle to a job of the
    // intermediate store.
    const std::string firstUri = first->GetTemplateUri();
    transaction.Commit({});
    EXPECT_EQ(MainTemplateUris().size(), 2u);
    ASSERT_EQ(jobs_.jobs.size(), 2u);
    EXPECT_TRUE(jobs_.JobOf(firstUri).temporary);
}

TEST_F(TransactionTest, AFailedMergeKeepsTheWorkForTheNextCommit)
{
    MessengerTransaction transaction(jobs_, templates_);
    const std::string uri = transaction.StoreTemplate(Message("Welcome"));
    transaction.FindOrCreateJob(uri)->AddRecipient("a@example.com", "", "", false);
    const fs::path folder = transaction.GetFolder();

    jobs_.failMerge = true;
    // A commit copies the templates first and merges the jobs second. When the merge throws, the
    // template is already in the main store, no job is, and the transaction keeps its folder with
    // all the work.
    EXPECT_THROW(transaction.Commit({}), std::runtime_error);
    EXPECT_EQ(transaction.GetFolder(), folder);
    EXPECT_EQ(MainTemplateUris(), std::vector<std::string>{uri}); // copied before the merge
    EXPECT_TRUE(jobs_.jobs.empty());

    jobs_.failMerge = false;
    // The template is copied a second time here. The main store must still list it once, so
    // copying has to accept a template that is already there.
    transaction.Commit({});
    EXPECT_EQ(MainTemplateUris(), std::vector<std::string>{uri});
    EXPECT_EQ(jobs_.JobOf(uri).recipients.size(), 1u);
}

TEST(DeleteFolderWithRetry, GivesUpOnAFolderItCannotDeleteAfterItsPatience)
{
    const fs::path folder = testsupport::MakeScratchFolder("doomed");
    // The file makes the folder non-empty, so its contents have to be deleted as well.
    testsupport::WriteFileBytes(folder / "file", "x");
    EXPECT_TRUE(DeleteFolderWithRetry(folder, std::chrono::milliseconds(300)));
    EXPECT_FALSE(fs::exists(folder));

    // A link is never followed into, so it can never be deleted as a folder.
    const fs::path target = testsupport::MakeScratchFolder("target");
    const fs::path link = target.parent_path() / "link-to-target";
    fs::create_directory_symlink(target, link);
    EXPECT_FALSE(DeleteFolderWithRetry(link, std::chrono::milliseconds(300)));
    EXPECT_TRUE(fs::exists(target));
    // Removes the link itself and not its target. A link left behind would make
    // `create_directory_symlink` throw if the same path were used again.
    fs::remove(link);
}

} // namespace
