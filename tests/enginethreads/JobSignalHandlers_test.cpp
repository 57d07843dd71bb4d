// The main engine thread's handlers of the job store's signals: failure log lines with the
// return-path hint, one throttle warning per episode, and the continue questions.
#include "enginethreads/JobSignalHandlers.h"
#include "enginethreads/MainThreadImpl.h"
#include "engine/EngineRegistry.h"

#include "../jobdaemon/JobStoreFixture.h"
#include "datalayer/CAction.h"
#include "datalayer/CMailingList.h"
#include "engine/RunFlags.h"
#include "mime/MimeHeader.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// Signals of a real job store are raised by hand, and the tests look at what the connected
// handlers do: log lines, continue answers, entries in a list's action log and the number of job
// reads. The JobSignals fixture joins JobSignalHandlers to the store's signals and to a
// SendResultHandler whose job lookup counts its calls. Count tallies the captured lines that
// contain a text; it relies on earlier lines staying in the capture, as the throttle test expects
// 1 and later 2 from the same log.
int Count(testsupport::LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& line : log.Taken())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class JobSignals : public testing::Test {
protected:
    void SetUp() override
    {
        // The stop and pause flags belong to the process, not to the fixture, so a pause left by
        // an earlier test would turn the continue answers to false.
        SetStopRequested(false);
        Resume();
    }
    JobDaemon::Recipient Recipient()
    {
        auto job = store_.Mapper().CreateRegularJob("Job", "uri");
        return job->CreateRecipient("ann@example.test", "", "", false);
    }

    testsupport::JobStore store_;
    TemplateRepository listTemplates_{testsupport::MakeScratchFolder("lists") / "messages.db3"};
    DataLayer::CMailingLists lists_{store_.folder / "LISTS.CST", false, &listTemplates_, nullptr};
    int jobReads_ = 0;
    SendResultHandler results_{[this](std::int64_t id) {
                                   ++jobReads_;
                                   return store_.Mapper().FindJob(id);
                               },
                               lists_};
    // Declared last because it refers to results_, which in turn refers to lists_ and jobReads_;
    // members are destroyed in reverse order, so the handlers go before what they use.
    JobSignalHandlers handlers_{store_.signals, results_};
};

TEST_F(JobSignals, FailuresAreLoggedWithTheReturnPathHintOnRetryOnly)
{
    testsupport::LogCapture log;
    CMimeHeader header;
    header.SetValue("Subject", "News");
    // A return path that is no address is what brings the hint into the retry line below; the
    // give-up lines use the same header and must come without it.
    header.SetValue("X-Zqk-Return-Path-Override", "not an address");
    JobDaemon::Recipient recipient = Recipient();
    store_.signals.RecipientFailedWillRetry(recipient, header, "550 refused");
    store_.signals.RecipientGaveUp(recipient, header, "550 refused");
    EXPECT_EQ(Count(log, "Error sending message \"News\" to ann@example.test; will retry later: "
                         "(Invalid incoming mail account email address?) 550 refused (attempt #0)"),
              1);
    // The text stops at the opening bracket because Count searches for a part of the line, which
    // leaves the bracket's contents unchecked.
    EXPECT_EQ(Count(log, "Giving up sending message \"News\" to ann@example.test (too many "
                         "retries): 550 refused ["),
              1);
    // An error that already says it failed for good is logged without "(too many retries)", unlike
    // the plain 550 refused above.
    store_.signals.RecipientGaveUp(recipient, header, "Failed for good: Details: 550 5.1.1 unknown");
    EXPECT_EQ(Count(log, "Giving up sending message \"News\" to ann@example.test: Failed for "
                         "good: Details: 550 5.1.1 unknown ["),
              1);

    // With a valid override address there is nothing to hint at, so the error text comes back
    // unchanged.
    CMimeHeader valid;
    valid.SetValue("X-Zqk-Return-Path-Override", "bounce@example.test");
    EXPECT_EQ(DescribeSendError(valid, "421 busy"), "421 busy");
}

TEST_F(JobSignals, ContinueQuestionsFollowTheEngineFlags)
{
    JobDaemon::Recipient recipient = Recipient();
    EXPECT_TRUE(store_.signals.CanProcessRecipient(recipient));
    EXPECT_TRUE(store_.signals.CanProcessAccount("acc"));
    Pause();
    EXPECT_FALSE(store_.signals.CanProcessRecipient(recipient));
    EXPECT_FALSE(store_.signals.CanProcessAccount("acc"));
    Resume();
}

TEST_F(JobSignals, AThrottledAccountIsWarnedAboutOncePerEpisode)
{
    testsupport::LogCapture log;
    AccountCompleteThrottleLogger logger(
        [](const std::string& id) { return id == "acc1" ? std::string("Main SMTP") : "?"; },
        store_.signals);
    const std::string warning = "Outgoing mail server Main SMTP is about to reach its sending limit";
    // Five signals in a row make one episode and one warning. Only AccountNotThrottled ends the
    // episode, so the signal after it brings the total to 2.
    for (int tick = 0; tick < 5; ++tick)
        store_.signals.AccountThrottled("acc1");
    EXPECT_EQ(Count(log, warning), 1);
    store_.signals.AccountNotThrottled("acc1");
    store_.signals.AccountThrottled("acc1");
    EXPECT_EQ(Count(log, warning), 2);
}

// A broadcast reads its job once, not at every result; a change made in this process reaches the
// very next result.
TEST_F(JobSignals, SendResultsKeepTheJobUntilItChanges)
{
    DataLayer::CMailingList list = lists_.GetAt(lists_.Append(true));
    // The kind matters: a broadcast is booked in the action log of an autoresponder, not of a
    // plain mailing list, and the bookings are what this test reads.
    list.SetIntField(DataLayer::ListColumn::kind, DataLayer::kindAutoresponder);
    auto job = store_.Mapper().CreateRegularJob("Old name", "broadcast.uri");
    StringList sources;
    sources.Add(list.GetGuid());
    job->SetSourceListGuids(sources);
    job->Save();
    const auto ann = job->CreateRecipient("ann@example.test", "", "", false);
    const auto bob = job->CreateRecipient("bob@example.test", "", "", false);
    // A booking's source is the job's name at the time of the result, so these texts reveal which
    // state of the job the handler worked from.
    auto bookedSources = [&] {
        std::vector<std::string> texts;
        DataLayer::CActions actions = list.GetActions();
        for (int i = 0; i < actions.GetCount(); ++i)
            texts.push_back(actions.GetAt(i).GetSource());
        return texts;
    };

    store_.signals.RecipientSent(ann);
    store_.signals.RecipientSent(bob);
    EXPECT_EQ(jobReads_, 1);
    job->SetName("New name");
    job->Save();
    // The recipient object dates from before the rename, so New name can only come from the
    // handler reading the job again after the save.
    store_.signals.RecipientSent(ann);
    EXPECT_EQ(bookedSources(), (std::vector<std::string>{"Old name", "Old name", "New name"}));

    // Deleting must also drop the job the handler has kept; if it did not, bob's result would be
    // booked from that copy and the size would become 4.
    store_.Mapper().DeleteJob(job->GetId(), false);
    store_.signals.RecipientSent(bob);
    EXPECT_EQ(bookedSources().size(), 3u) << "a deleted job books nothing";
}

TEST_F(JobSignals, TheMainEngineThreadIsConnectedForItsLifeOnly)
{
    EngineRegistry registry;
    EngineJobStoreHooks hooks;
    hooks.signals = &store_.signals;
    hooks.findJob = [this](std::int64_t id) { return store_.Mapper().FindJob(id); };
    hooks.readDisplayName = [](const std::string&) { return std::string("?"); };
    // The fixture's own handlers_ already listens to RecipientGaveUp, so the thread's two slots
    // are measured against this number. AccountThrottled has no listener beforehand, so plain 1
    // and 0 serve there.
    const std::size_t before = store_.signals.RecipientGaveUp.num_slots();
    {
        MainThreadImpl thread(registry, {}, {}, {}, hooks, lists_);
        EXPECT_EQ(store_.signals.RecipientGaveUp.num_slots(), before + 2);
        EXPECT_EQ(store_.signals.AccountThrottled.num_slots(), 1u);
    }
    EXPECT_EQ(store_.signals.RecipientGaveUp.num_slots(), before);
    EXPECT_EQ(store_.signals.AccountThrottled.num_slots(), 0u);
}

} // namespace
