// The job store updater between the data stores' change signals and a job store that records
// its calls: one call per event, removals of a batch collected into one call at its end (nested
// batches of both kinds at the outer end), a blocked mailbox under each spelling members have of
// it, and a deleted list's membership asked of the member store while its members still exist.
#include "engine/JobStoreUpdater.h"

#include "datalayer/CMailingList.h"
#include "memberdaemon/MemberRecord.h"
#include "support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Texts = std::vector<std::string>;

class RecordingTarget : public JobStoreUpdater::ITargetJobStore {
public:
    void DeleteJobOfTemplate(const std::string& uri) override { calls.push_back("delete " + uri); }
    // The membership test holds only during the call: it is asked the questions here.
    void DeleteJobsOfSourceList(const std::string& guid,
                                const JobStoreUpdater::MembershipTest& test,
                                const JobStoreUpdater::ProgressFunction& progress) override
    {
        calls.push_back("delete list " + guid);
        for (const auto& [listGuid, email] : questions)
            answers.push_back(test(listGuid, email));
        progress();
    }
    void RemoveUnsentRecipients(const JobStoreUpdater::AddressesByList& addresses,
                                const JobStoreUpdater::MembershipTest& test,
                                const JobStoreUpdater::ProgressFunction& progress) override
    {
        for (const auto& [listGuid, email] : questions)
            answers.push_back(test && test(listGuid, email));
        std::string call = "remove";
        for (const auto& [guid, emails] : addresses) {
            call += " " + (guid.empty() ? std::string("*") : guid) + ":";
            for (const std::string& email : emails)
                call += " " + email;
        }
        calls.push_back(call);
        progress();
    }
    void RemoveUnsentRecipientsEverywhere(const std::string& address) override
    {
        calls.push_back("remove everywhere " + address);
    }
    void RenameJobOfTemplate(const std::string& uri, const std::string& name) override
    {
        calls.push_back("rename " + uri + " " + name);
    }
    void TouchJobOfTemplate(const std::string& uri) override { calls.push_back("touch " + uri); }

    Texts calls;
    std::vector<std::pair<std::string, std::string>> questions; // list GUID, address
    std::vector<bool> answers;
};

class JobStoreUpdaterTest : public testing::Test {
protected:
    Texts Take() { return std::exchange(target_.calls, {}); }

    DataChangeSignals signals_;
    TemplateSignals templateSignals_;
    RecordingTarget target_;
    JobStoreUpdater updater_{target_, signals_, templateSignals_};
};

TEST_F(JobStoreUpdaterTest, EachEventOutsideABatchIsOneCall)
{
    signals_.MemberRemoved("ann@example.org", "{L1}");
    signals_.BlockedAddressAdded("eve@example.org");
    signals_.FollowUpRenamed("uri:1", "Welcome");
    templateSignals_.TemplateRemoved("uri:2");
    templateSignals_.TemplateChanged("uri:3");
    EXPECT_THAT(Take(),
                ElementsAre("remove {L1}: ann@example.org", "remove everywhere eve@example.org",
                            "rename uri:1 Follow-up: Welcome", "delete uri:2", "touch uri:3"));
}

TEST_F(JobStoreUpdaterTest, ABatchIsAppliedInOneCallWithItsProgressWhenItEnds)
{
    int progress = 0;
    signals_.BeginRemoveMembers();
    for (const char* email : {"a@example.org", "b@example.org", "c@example.org"})
        signals_.MemberRemoved(email, "{L1}");
    EXPECT_THAT(Take(), IsEmpty());
    signals_.EndRemoveMembers([&] { ++progress; });
    EXPECT_THAT(Take(), ElementsAre("remove {L1}: a@example.org b@example.org c@example.org"));
    EXPECT_EQ(progress, 1);

    signals_.BlockedBatchBegin();
    signals_.BlockedAddressAdded("x@example.org");
    signals_.BlockedAddressAdded("y@example.org");
    signals_.BlockedBatchEnd();
    EXPECT_THAT(Take(), ElementsAre("remove *: x@example.org y@example.org"));

    // A blocked batch inside a member batch waits for the outer end; an end without a beginning
    // closes nothing.
    signals_.BlockedBatchEnd();
    signals_.BeginRemoveMembers();
    signals_.MemberRemoved("a@example.org", "{L2}");
    signals_.BlockedBatchBegin();
    signals_.BlockedAddressAdded("z@example.org");
    signals_.BlockedBatchEnd();
    EXPECT_THAT(Take(), IsEmpty());
    signals_.EndRemoveMembers([] {});
    EXPECT_THAT(Take(), ElementsAre("remove *: z@example.org {L2}: a@example.org"));
    signals_.BlockedBatchEnd();
    signals_.MemberRemoved("b@example.org", "{L2}");
    EXPECT_THAT(Take(), ElementsAre("remove {L2}: b@example.org"));
}

// A blocked mailbox's queued mail goes under every spelling that members have of it (an older
// members file may hold one mailbox under several), each once; alone or in a batch.
TEST_F(JobStoreUpdaterTest, ABlockedMailboxLosesItsQueuedMailUnderEverySpellingMembersHave)
{
    DataChangeSignals signals;
    std::vector<Texts> asked;
    JobStoreUpdater updater(target_, signals, templateSignals_, {}, [&](const Texts& addresses) {
        asked.push_back(addresses);
        const bool eve = std::find(addresses.begin(), addresses.end(), "Eve@Example.org") !=
                         addresses.end();
        return eve ? Texts{"EVE@EXAMPLE.ORG", "Eve@Example.org", "eve@example.org"} : Texts{};
    });

    signals.BlockedAddressAdded("Eve@Example.org");
    EXPECT_THAT(Take(), ElementsAre("remove everywhere Eve@Example.org",
                                    "remove everywhere EVE@EXAMPLE.ORG",
                                    "remove everywhere eve@example.org"));
    signals.BlockedBatchBegin();
    signals.BlockedAddressAdded("x@example.org");
    signals.BlockedAddressAdded("Eve@Example.org");
    signals.BlockedBatchEnd();
    EXPECT_THAT(Take(), ElementsAre("remove *: x@example.org Eve@Example.org EVE@EXAMPLE.ORG "
                                    "eve@example.org"));
    EXPECT_EQ(asked, (std::vector<Texts>{{"Eve@Example.org"}, {"x@example.org", "Eve@Example.org"}}));
}

TEST_F(JobStoreUpdaterTest, ARemovedMemberIsLookedUpInTheOtherListsOfSharedJobs)
{
    JobStoreUpdater asking(target_, signals_, templateSignals_,
                           [](const std::string& guid, const std::string&) { return guid == "{L2}"; });
    target_.questions = {{"{L2}", "ann@example.org"}, {"{L3}", "ann@example.org"}};
    signals_.MemberRemoved("ann@example.org", "{L1}");
    // Both updaters heard it; the fixture's own one has no test and finds nobody.
    EXPECT_THAT(target_.answers, testing::UnorderedElementsAre(true, false, false, false));
}

TEST_F(JobStoreUpdaterTest, ADeletedListsJobsGoWithItsMembershipAskedOfTheMemberStore)
{
    const std::filesystem::path folder = testsupport::MakeScratchFolder("lists");
    DataLayer::CMailingLists lists(folder / "LISTS.CST", false, nullptr, &signals_);
    DataLayer::CMailingList gone = lists.GetAt(lists.Append(true));
    DataLayer::CMailingList stays = lists.GetAt(lists.Append(true));
    MemberDaemon::MemberRecord member;
    member.SetEmail("ann@example.org");
    gone.GetMembers().Insert(member);
    target_.questions = {{gone.GetGuid(), "ann@example.org"},
                         {stays.GetGuid(), "ann@example.org"},
                         {gone.GetGuid(), "bob@example.org"}};
    int progress = 0;

    gone.Delete([&] { ++progress; });

    const Texts calls = Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "delete list " + gone.GetGuid());
    EXPECT_THAT(target_.answers, ElementsAre(true, false, false));
    EXPECT_GE(progress, 1);
}

} // namespace
