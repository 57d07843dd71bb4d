/*
 * Drives jobs through a mapper over a real jobs database and compares what a job object answers
 * with what the database holds. The two can differ because a job buffers added recipients and
 * changed fields: they reach the database when a batch fills, when the job counts its recipients,
 * on Save, or when the job object is destroyed. The tests therefore read through the mapper or
 * plain SQL to see the stored state, and through the job to see the combined one. Each test makes
 * its own store.
 */
#include "jobdaemon/Exception.h"
#include "jobdaemon/JobImpl.h"

#include "JobStoreFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using JobDaemon::Job;
using testsupport::JobStore;

std::string Address(int index)
{
    return "member" + std::to_string(index) + "@example.org";
}

TEST(JobModel, RecipientsAreWrittenInBatchesOfTwoThousandAndTheRestAtTheNextCount)
{
    JobStore store;
    auto job = store.Mapper().CreateRegularJob("Broadcast", "uri");
    const std::int64_t id = job->GetId();
    std::vector<int> storedBeforeEachAdd;
    for (int index = 0; index < 4500; ++index) {
        // Asks the mapper and not the job, because the job's own count would write the buffer and
        // hide the batches.
        storedBeforeEachAdd.push_back(store.Mapper().GetRecipientCount(id));
        job->AddRecipient(Address(index), "Member", "", false);
    }
    EXPECT_EQ(storedBeforeEachAdd[2000], 0);
    // Entry 2000 was taken with 2000 recipients buffered and still shows 0. The next addition
    // writes those 2000 and stays buffered itself, so entry 2001 shows 2000.
    EXPECT_EQ(storedBeforeEachAdd[2001], 2000);
    EXPECT_EQ(storedBeforeEachAdd[4000], 2000);
    EXPECT_EQ(storedBeforeEachAdd[4001], 4000);
    EXPECT_EQ(store.Mapper().GetRecipientCount(id), 4000);

    // Must follow the mapper's count of 4000: this call writes the 500 recipients left in the
    // buffer.
    EXPECT_EQ(job->GetRecipientCount(), 4500);
    EXPECT_EQ(store.Mapper().GetRecipientCount(id), 4500);
    EXPECT_EQ(store.Int("SELECT count(*) FROM recipients;"), 4500);
    EXPECT_THAT(store.BrokenLines(), testing::IsEmpty());
}

TEST(JobModel, ABufferedAddressMatchesInAnyCaseAStoredOneExactly)
{
    JobStore store;
    auto job = store.Mapper().CreateRegularJob("", "uri");
    job->AddRecipient("Ann@Example.org", "Ann", "", false);
    EXPECT_TRUE(job->ContainsEmail("ann@example.ORG"));
    job->Save();
    // Save has moved the address from the buffer to the database, where another spelling no longer
    // matches.
    EXPECT_FALSE(job->ContainsEmail("ann@example.ORG"));
    EXPECT_TRUE(job->ContainsEmail("Ann@Example.org"));
}

TEST(JobModel, AccountOrder)
{
    JobStore store;
    auto job = store.Mapper().CreateRegularJob("", "uri");
    EXPECT_EQ(job->GetFirstOutAccountId(), "");
    job->SetOutAccountIds(StringList("A B C", " "));
    struct Case {
        std::string current;
        std::string next;
    };
    // The order does not wrap around: the last account and an unknown one both give an empty
    // string.
    for (const Case& c : std::vector<Case>{{"A", "B"}, {"B", "C"}, {"C", ""}, {"gone", ""}})
        EXPECT_EQ(job->GetNextOutAccountId(c.current), c.next) << c.current;
    EXPECT_EQ(job->GetFirstOutAccountId(), "A");
}

TEST(JobModel, SavedFieldsAndTheActiveFlagReadBack)
{
    JobStore store;
    auto job = store.Mapper().CreateTemporaryJob("Reply", "uri-1");
    EXPECT_TRUE(job->HasFlags(Job::ActiveFlag));
    job->SetOutAccountIds(StringList("smtp1,smtp2", ","));
    job->SetSourceListGuids(StringList("{G1} {G2}", " "));
    job->SetReturnPath("bounce@example.org");
    job->ClearFlags(Job::ActiveFlag);
    job->Save();
    // List guids are stored with a # before, between and after them, so {G1} and {G2} become
    // #{G1}#{G2}#.
    EXPECT_EQ(store.Text("SELECT is_active || ' ' || source_list_guid FROM jobs;"), "0 #{G1}#{G2}#");

    auto read = store.Mapper().FindJob(job->GetId());
    ASSERT_TRUE(read);
    EXPECT_NE(dynamic_cast<JobDaemon::TemporaryJob*>(read.get()), nullptr);
    EXPECT_EQ(read->GetName(), "Reply");
    EXPECT_EQ(read->GetTemplateUri(), "uri-1");
    EXPECT_EQ(read->GetOutAccountIds().Items(), (std::vector<std::string>{"smtp1", "smtp2"}));
    EXPECT_EQ(read->GetSourceListGuids().Items(), (std::vector<std::string>{"{G1}", "{G2}"}));
    EXPECT_EQ(read->GetReturnPath(), "bounce@example.org");
    EXPECT_FALSE(read->HasFlags(Job::ActiveFlag));
}

TEST(JobModel, AJobDroppedWithBufferedRecipientsStillWritesThem)
{
    JobStore store;
    std::int64_t id = 0;
    {
        auto job = store.Mapper().CreateRegularJob("", "uri");
        id = job->GetId();
        job->SetName("renamed");
        job->AddRecipient("a@example.org", "", "", false);
        job->AddRecipient("b@example.org", "", "", true);
    }
    // The job object has gone out of scope without a Save, so its destruction wrote both
    // recipients and the new name.
    EXPECT_EQ(store.Mapper().GetRecipientCount(id), 2);
    EXPECT_EQ(store.Mapper().FindJob(id)->GetName(), "renamed");
}

TEST(JobModel, ATemporaryJobDeletesItselfOnlyOnceItHasRecipients)
{
    JobStore store;
    auto temporary = store.Mapper().CreateTemporaryJob("", "uri");
    auto regular = store.Mapper().CreateRegularJob("", "uri");
    // Without recipients nothing is unsent either, yet the job must not count as finished, or a
    // new one would vanish before it is filled.
    temporary->DeleteIfFinished();
    EXPECT_TRUE(store.Mapper().JobExists(temporary->GetId()));

    for (auto* job : {temporary.get(), regular.get()}) {
        job->AddRecipient("a@example.org", "", "", false);
        job->Save();
        for (std::int64_t recipientId : job->GetRecipientIds()) {
            auto recipient = job->GetRecipient(recipientId);
            recipient->SetSent();
            store.Mapper().SaveRecipient(false, false, *recipient);
        }
        EXPECT_FALSE(job->HasUnsentRecipients());
        job->DeleteIfFinished();
    }
    EXPECT_FALSE(store.Mapper().JobExists(temporary->GetId()));
    EXPECT_TRUE(store.Mapper().JobExists(regular->GetId()));
}

TEST(JobModel, UnknownTypesAndMissingTemplatesAreRefused)
{
    JobStore store;
    store.Mapper().ExecuteWithArgs("INSERT INTO jobs (type, name) VALUES (?, ?);",
                                   std::string("class JobDaemon::ForwardJob"), std::string("old"));
    std::int64_t id = store.Mapper().GetAllJobIds().back();
    try {
        store.Mapper().FindJob(id);
        // Without this line the test would pass if FindJob returned normally.
        ADD_FAILURE() << "an unknown type was read";
    } catch (const JobDaemon::Exception& error) {
        EXPECT_STREQ(error.what(), "Unknown job type");
    }

    CMessage message;
    message.SetSubject("Hello");
    std::string uri = store.templates.SaveNewTemplate(message);
    auto job = store.Mapper().CreateRegularJob("", uri);
    EXPECT_EQ(job->GetTemplate().GetSubject(), "Hello");
    // Setting an unknown uri is accepted; the template is looked up only when it is asked for.
    job->SetTemplateUri("no such uri");
    EXPECT_THROW(job->GetTemplate(), std::runtime_error);
}

} // namespace
