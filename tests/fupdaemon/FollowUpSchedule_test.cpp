// The follow-up walk of one member: which follow-up comes next, when it is due, and how queuing,
// send results and the user's repositioning move the member's state.
#include "fupdaemon/FollowUpInfo.h"
#include "fupdaemon/FollowUpResults.h"
#include "fupdaemon/FollowUpSchedule.h"

#include "support/CaseName.h"
#include "support/ManualClock.h"
#include "utility/runtime/ZqkException.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using boost::posix_time::hours;
using boost::posix_time::minutes;
using boost::posix_time::not_a_date_time;
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using FupDaemon::FollowUpSchedule;
using FupDaemon::FollowUpStatus;
using MemberDaemon::MemberRecord;

// The default subscription time of MakeMember's members. A member that has not started counts its
// first delay from here, so Welcome with its zero delay falls due at exactly 10:00.
const ptime kSubscribed = time_from_string("2024-03-01 10:00:00");

// The delay is in minutes: the walk expects 60 to fall due after hours(1). The message stays
// default-made, since these tests tell follow-ups apart by name and key alone.
DataLayer::CFollowUpInMem FollowUp(const std::string& name, const std::string& key, int delay)
{
    DataLayer::CFollowUpInMem followUp;
    followUp.name = name;
    followUp.key = key;
    followUp.delay = delay;
    return followUp;
}

// Welcome at once, Tips an hour after it, Offer a day after Tips.
std::vector<DataLayer::CFollowUpInMem> ThreeFollowUps()
{
    // The order in the vector is the order of the sequence. A member stores only the key of its
    // current follow-up, and the next one is found by that key's place here.
    return {FollowUp("Welcome", "k1", 0), FollowUp("Tips", "k2", 60),
            FollowUp("Offer", "k3", 1440)};
}

// Stands in for the real sender so that a test can read back what the schedule handed over. It
// notes accepted follow-ups only, as "name to address", in the order of the calls.
class RecordingSender : public FupDaemon::FupSender {
public:
    bool Send(const std::string& followUpName, const DataLayer::CMessageInMem&,
              const MemberRecord& member) override
    {
        if (!accepts)
            return false;
        sent.push_back(followUpName + " to " + member.GetEmail());
        return true;
    }
    void Flush() override {}
    void Discard() override {}

    bool accepts = true; // false: as for a blocked address
    std::vector<std::string> sent;
};

// The defaults describe a fresh, active member that has had nothing yet. The rows below fill this
// by position, and stopped and active are both bool, so a field put in between would shift their
// values without a compile error. An empty {} for the time gives not_a_date_time, the same as the
// default.
struct Position {
    FollowUpStatus status = FollowUpStatus::NotStarted;
    std::string key;
    ptime at = not_a_date_time;
    bool stopped = false;
    bool active = true;
    ptime subscribed = kSubscribed;
};

// Carries every field of the position over to the record. The last sent follow-up is not part of a
// position, so a test that needs one sets it on the member afterwards.
MemberRecord MakeMember(const Position& position)
{
    MemberRecord member;
    member.SetEmail("ann@example.com");
    member.SetSubscribedAt(position.subscribed);
    member.SetCurrentFollowUpStatus(static_cast<std::int32_t>(position.status));
    member.SetCurrentFollowUpId(position.key);
    member.SetCurrentFollowUpAt(position.at);
    member.SetFollowUpStopped(position.stopped);
    member.SetActive(position.active);
    return member;
}

// The record keeps the status as a plain integer; the cast lets the checks compare it with the
// enum.
FollowUpStatus StatusOf(const MemberRecord& member)
{
    return static_cast<FollowUpStatus>(member.GetCurrentFollowUpStatus());
}

// One row of the walk: a member in a position, the clock at `now`; what the schedule shows and
// what a dispatch does.
struct WalkCase {
    std::string name;
    Position position;
    ptime now;
    std::string nextName; // shown before dispatching
    // not_a_date_time where no due time can be given: nothing is left to send, the member is
    // stopped, or there is no time to count from.
    ptime due;
    bool dispatched;
    std::string keyAfter; // current key after dispatching (unchanged when not dispatched)
};

// Lies 22 hours after kSubscribed, so a due time counted from the wrong one of the two would not
// match.
const ptime kQueuedAt = time_from_string("2024-03-02 08:00:00");

// A due time is the member's current time plus the delay of the next follow-up. With k1 sent at
// 08:00, Tips (60 minutes) is refused at 08:59 and goes out at 09:00, so the due minute itself
// counts. Without a current time the subscription is used: k1 repositioned gives 10:00 + 60
// minutes = 11:00. The last key and an unknown key both end the walk with "(none)", while an
// inactive member is still shown its next follow-up and due time but gets nothing.
const WalkCase kWalk[] = {
    {"new member with a zero delay is due at subscription",
     {},
     kSubscribed,
     "Welcome",
     kSubscribed,
     true,
     "k1"},
    {"second follow-up not due a minute early",
     {FollowUpStatus::Sent, "k1", kQueuedAt},
     kQueuedAt + minutes(59),
     "Tips",
     kQueuedAt + hours(1),
     false,
     "k1"},
    {"second follow-up due its delay after the first was sent",
     {FollowUpStatus::Sent, "k1", kQueuedAt},
     kQueuedAt + hours(1),
     "Tips",
     kQueuedAt + hours(1),
     true,
     "k2"},
    {"after a failure the next one counts from the failed one's queuing",
     {FollowUpStatus::Failed, "k1", kQueuedAt},
     kQueuedAt + hours(1),
     "Tips",
     kQueuedAt + hours(1),
     true,
     "k2"},
    {"queued member is shown its queued follow-up and never sent again",
     {FollowUpStatus::Queued, "k2", kQueuedAt},
     kQueuedAt + hours(48),
     "Tips",
     kQueuedAt + hours(1),
     false,
     "k2"},
    {"repositioned member gets the follow-up after the current key",
     {FollowUpStatus::Repositioned, "k2", kQueuedAt},
     kQueuedAt + hours(24),
     "Offer",
     kQueuedAt + hours(24),
     true,
     "k3"},
    {"repositioned member without a time counts from subscription",
     {FollowUpStatus::Repositioned, "k1"},
     kSubscribed + hours(1),
     "Tips",
     kSubscribed + hours(1),
     true,
     "k2"},
    {"member at the last follow-up receives nothing more",
     {FollowUpStatus::Sent, "k3", kQueuedAt},
     kQueuedAt + hours(1000),
     "(none)",
     not_a_date_time,
     false,
     "k3"},
    {"failed last follow-up is not retried",
     {FollowUpStatus::Failed, "k3", kQueuedAt},
     kQueuedAt + hours(1000),
     "(none)",
     not_a_date_time,
     false,
     "k3"},
    {"member whose follow-up was deleted receives nothing more",
     {FollowUpStatus::Sent, "gone", kQueuedAt},
     kQueuedAt + hours(1000),
     "(none)",
     not_a_date_time,
     false,
     "gone"},
    {"stopped member receives nothing",
     {FollowUpStatus::NotStarted, "", {}, true},
     kSubscribed + hours(1),
     "(none)",
     not_a_date_time,
     false,
     ""},
    {"inactive member is never dispatched",
     {FollowUpStatus::NotStarted, "", {}, false, false},
     kSubscribed + hours(1),
     "Welcome",
     kSubscribed,
     false,
     ""},
    {"member without a subscription time is never due",
     {FollowUpStatus::NotStarted, "", {}, false, true, not_a_date_time},
     kSubscribed + hours(1),
     "Welcome",
     not_a_date_time,
     false,
     ""},
};

class FollowUpWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(FollowUpWalk, ShowsAndDispatches)
{
    const WalkCase& row = GetParam();
    // Nothing hands this clock to the schedule, yet the queuing time checked below is the one set
    // here. It must therefore stay alive until the last call that reads the time.
    ManualClock clock(row.now);
    FollowUpSchedule schedule(ThreeFollowUps());
    MemberRecord member = MakeMember(row.position);

    // Name and due time have to be read before Dispatch, which moves the member on to the next
    // follow-up.
    EXPECT_EQ(schedule.GetNextFollowUpName(member), row.nextName);
    ptime due = schedule.GetDueTime(member);
    // Comparing the flag first also covers the rows without a due time; the times themselves are
    // compared only when there is a real one.
    EXPECT_EQ(due.is_not_a_date_time(), row.due.is_not_a_date_time());
    if (!row.due.is_not_a_date_time()) {
        EXPECT_EQ(due, row.due);
    }

    RecordingSender sender;
    // A marker value: if it survives, Dispatch wrote no name, which is the rule for a member with
    // nothing due.
    std::string name = "untouched";
    ASSERT_EQ(schedule.Dispatch(member, sender, name), row.dispatched);
    EXPECT_EQ(member.GetCurrentFollowUpId(), row.keyAfter);
    if (row.dispatched) {
        EXPECT_EQ(StatusOf(member), FollowUpStatus::Queued);
        // Queuing stamps the clock's time on the member. Until a send result replaces it, the next
        // delay counts from this stamp.
        EXPECT_EQ(member.GetCurrentFollowUpAt(), row.now);
        EXPECT_EQ(name, row.nextName);
        EXPECT_THAT(sender.sent, testing::ElementsAre(row.nextName + " to ann@example.com"));
    } else {
        EXPECT_EQ(StatusOf(member), row.position.status);
        EXPECT_EQ(member.GetCurrentFollowUpAt(), row.position.at);
        EXPECT_EQ(name, "untouched");
        EXPECT_TRUE(sender.sent.empty());
    }
}

// Turns each row of kWalk into a test of its own, so a new transition needs only a new row.
INSTANTIATE_TEST_SUITE_P(Transitions, FollowUpWalk, testing::ValuesIn(kWalk),
                         testsupport::CaseName());

// The whole walk of one member through the three follow-ups with its send results.
TEST(FollowUpSchedule, WalksTheSequenceWithResults)
{
    ManualClock clock(kSubscribed);
    FollowUpSchedule schedule(ThreeFollowUps());
    MemberRecord member = MakeMember({});
    RecordingSender sender;
    std::string name;

    ASSERT_TRUE(schedule.Dispatch(member, sender, name));
    // The gap between queuing at 10:00 and the result at 10:05 lets the checks tell the two times
    // apart.
    clock.Advance(minutes(5));
    // A successful result moves the current time from the queuing to the sending, so the hour
    // until Tips starts at 10:05.
    FupDaemon::OnFollowUpSent("k1", member);
    EXPECT_EQ(StatusOf(member), FollowUpStatus::Sent);
    EXPECT_EQ(member.GetCurrentFollowUpAt(), kSubscribed + minutes(5));
    EXPECT_EQ(member.GetLastSentFollowUpId(), "k1");
    EXPECT_EQ(schedule.GetLastSentFollowUpName(member), "Welcome");

    // 10:05 plus 60 minutes is 11:05, the very minute Tips falls due.
    clock.Advance(minutes(60));
    ASSERT_TRUE(schedule.Dispatch(member, sender, name));
    ptime tipsQueued = kSubscribed + minutes(65);
    clock.Advance(minutes(3));
    // The failure arrives at 11:08 but the member keeps 11:05, the time of queuing, and Welcome
    // stays the last one sent.
    FupDaemon::OnFollowUpFailed("k2", member);
    EXPECT_EQ(StatusOf(member), FollowUpStatus::Failed);
    EXPECT_EQ(member.GetCurrentFollowUpAt(), tipsQueued);
    EXPECT_EQ(member.GetLastSentFollowUpId(), "k1");
    // Offer's 1440 minutes run from 11:05, so it is due at 11:05 the next day; the failed Tips is
    // not tried again.
    EXPECT_EQ(schedule.GetDueTime(member), tipsQueued + minutes(1440));

    clock.Set(tipsQueued + minutes(1440));
    ASSERT_TRUE(schedule.Dispatch(member, sender, name));
    FupDaemon::OnFollowUpSent("k3", member);
    // k3 is the last key, which alone rules the member out: it was never stopped.
    EXPECT_FALSE(schedule.CanFollowUp(member.IsFollowUpStopped(), member.GetCurrentFollowUpId()));
    EXPECT_EQ(schedule.GetNextFollowUpName(member), "(none)");
    // Tips is listed despite its failure, because the sender notes what it accepted, not how the
    // sending ended.
    EXPECT_THAT(sender.sent,
                testing::ElementsAre("Welcome to ann@example.com", "Tips to ann@example.com",
                                     "Offer to ann@example.com"));
}

// A due follow-up the sender cannot take (a blocked address) leaves the member as it was, due
// again, and names the follow-up.
TEST(FollowUpSchedule, AFollowUpTheSenderCannotTakeLeavesTheMemberWhereItWas)
{
    // Two hours after queuing, Tips has been due for an hour, so the false below can come only
    // from the sender.
    ManualClock clock(kQueuedAt + hours(2));
    FollowUpSchedule schedule(ThreeFollowUps());
    MemberRecord member = MakeMember({FollowUpStatus::Sent, "k1", kQueuedAt});
    RecordingSender sender;
    sender.accepts = false;
    std::string name;

    EXPECT_FALSE(schedule.Dispatch(member, sender, name));
    // Unlike a member with nothing due, a refusal does fill in the name, so the caller can tell
    // the two kinds of false apart.
    EXPECT_EQ(name, "Tips");
    EXPECT_EQ(StatusOf(member), FollowUpStatus::Sent);
    EXPECT_EQ(member.GetCurrentFollowUpId(), "k1");
    EXPECT_EQ(member.GetCurrentFollowUpAt(), kQueuedAt);
    EXPECT_EQ(schedule.GetDueTime(member), kQueuedAt + minutes(60));

    // Only the sender's answer changes. Member and clock are as before, so the success shows that
    // the refusal left nothing behind that blocks a second try.
    sender.accepts = true;
    EXPECT_TRUE(schedule.Dispatch(member, sender, name));
    EXPECT_EQ(member.GetCurrentFollowUpId(), "k2");
    EXPECT_EQ(StatusOf(member), FollowUpStatus::Queued);
}

// Results are matched by key. One that belongs to an earlier follow-up must not end the wait for
// the queued one, or the walk would go on before k2 has its own result.
TEST(FollowUpSchedule, ResultForAnotherFollowUpOnlyRecordsTheLastSent)
{
    ManualClock clock(kQueuedAt + hours(2));
    MemberRecord member = MakeMember({FollowUpStatus::Queued, "k2", kQueuedAt});

    FupDaemon::OnFollowUpFailed("k1", member);
    EXPECT_EQ(StatusOf(member), FollowUpStatus::Queued);
    // A late success still counts as the last one sent, stamped with the clock's 10:00, while k2
    // keeps its queuing time of 08:00.
    FupDaemon::OnFollowUpSent("k1", member);
    EXPECT_EQ(StatusOf(member), FollowUpStatus::Queued);
    EXPECT_EQ(member.GetCurrentFollowUpId(), "k2");
    EXPECT_EQ(member.GetCurrentFollowUpAt(), kQueuedAt);
    EXPECT_EQ(member.GetLastSentFollowUpId(), "k1");
    EXPECT_EQ(member.GetLastSentFollowUpAt(), kQueuedAt + hours(2));
}

// The filter sees just the stop flag and the current key, neither status nor time. It may
// therefore pass a member that Dispatch then turns down: a deleted key gets through here, though
// the walk above has nothing for it.
TEST(FollowUpSchedule, PreFilterPassesOnlyMembersThatMayStillReceive)
{
    FollowUpSchedule schedule(ThreeFollowUps());
    EXPECT_TRUE(schedule.CanFollowUp(false, ""));
    EXPECT_TRUE(schedule.CanFollowUp(false, "k2"));
    EXPECT_TRUE(schedule.CanFollowUp(false, "deleted one"));
    EXPECT_FALSE(schedule.CanFollowUp(false, "k3"));
    EXPECT_FALSE(schedule.CanFollowUp(true, "k1"));
}

TEST(FollowUpSchedule, ListWithoutFollowUpsHasNothingForAnybody)
{
    ManualClock clock(kSubscribed + hours(1));
    FollowUpSchedule schedule;
    MemberRecord member = MakeMember({});
    // A last sent key that matches no follow-up must read as "(none)" rather than fail.
    member.SetLastSentFollowUpId("k1");
    RecordingSender sender;
    std::string name;

    EXPECT_TRUE(schedule.IsEmpty());
    EXPECT_FALSE(schedule.CanFollowUp(false, ""));
    EXPECT_EQ(schedule.GetNextFollowUpName(member), "(none)");
    EXPECT_EQ(schedule.GetLastSentFollowUpName(member), "(none)");
    EXPECT_TRUE(schedule.GetDueTime(member).is_not_a_date_time());
    EXPECT_FALSE(schedule.Dispatch(member, sender, name));
    EXPECT_TRUE(schedule.GetFollowUpNames().empty());
}

// One member is carried through the first three steps, so each starts from the state the one
// before it left.
TEST(FollowUpSchedule, RepositioningByName)
{
    ManualClock clock(kQueuedAt);
    FollowUpSchedule schedule(ThreeFollowUps());

    // "(none)" stops the member and changes nothing else.
    MemberRecord stopped = MakeMember({FollowUpStatus::Sent, "k1", kQueuedAt});
    schedule.SetNextFollowUp("(none)", stopped);
    EXPECT_TRUE(stopped.IsFollowUpStopped());
    EXPECT_EQ(StatusOf(stopped), FollowUpStatus::Sent);
    EXPECT_EQ(stopped.GetCurrentFollowUpId(), "k1");

    // Another follow-up clears the stop; the one before it becomes current, the time stays.
    schedule.SetNextFollowUp("Offer", stopped);
    // Offer is k3, so k2 becomes current as if it had just been passed, and the walk finds Offer
    // as the one after it.
    EXPECT_FALSE(stopped.IsFollowUpStopped());
    EXPECT_EQ(StatusOf(stopped), FollowUpStatus::Repositioned);
    EXPECT_EQ(stopped.GetCurrentFollowUpId(), "k2");
    EXPECT_EQ(stopped.GetCurrentFollowUpAt(), kQueuedAt);
    EXPECT_EQ(schedule.GetNextFollowUpName(stopped), "Offer");

    // The first follow-up restarts, keeping the last sent one.
    stopped.SetLastSentFollowUpId("k1");
    // Welcome has no follow-up before it that could become current, so key and time are emptied
    // and the delay counts from the subscription again.
    schedule.SetNextFollowUp("Welcome", stopped);
    EXPECT_EQ(StatusOf(stopped), FollowUpStatus::NotStarted);
    EXPECT_EQ(stopped.GetCurrentFollowUpId(), "");
    EXPECT_TRUE(stopped.GetCurrentFollowUpAt().is_not_a_date_time());
    EXPECT_EQ(stopped.GetLastSentFollowUpId(), "k1");
    EXPECT_EQ(schedule.GetDueTime(stopped), kSubscribed);

    // The follow-up already queued is left alone, the stop included.
    MemberRecord queued = MakeMember({FollowUpStatus::Queued, "k2", kQueuedAt, true});
    // Moving this member back to k1 would make Tips next once more and send it twice, hence no
    // change while it is queued.
    schedule.SetNextFollowUp("Tips", queued);
    EXPECT_TRUE(queued.IsFollowUpStopped());
    EXPECT_EQ(StatusOf(queued), FollowUpStatus::Queued);
    EXPECT_EQ(queued.GetCurrentFollowUpId(), "k2");
}

TEST(FollowUpSchedule, UnknownNameIsRefusedAndChangesNothing)
{
    FollowUpSchedule schedule(ThreeFollowUps());
    // Starts out stopped, so the checks at the end also show that the name is looked up before the
    // stop is cleared.
    MemberRecord member = MakeMember({FollowUpStatus::Sent, "k1", kQueuedAt, true});
    try {
        schedule.SetNextFollowUp("Nope", member);
        // Without this the test would pass when nothing is thrown.
        FAIL() << "an unknown name was taken";
    } catch (const CZqkException& error) {
        EXPECT_EQ(error.GetMessage(), "Invalid follow-up name.");
        EXPECT_EQ(error.GetErrorCode(), 0);
    }
    EXPECT_TRUE(member.IsFollowUpStopped());
    EXPECT_EQ(StatusOf(member), FollowUpStatus::Sent);
    EXPECT_EQ(member.GetCurrentFollowUpId(), "k1");
}

// Keys identify follow-ups and names need not be unique. Had the second "Same" been chosen, the
// member would be Repositioned with k1 as current; NotStarted shows that it was the first.
TEST(FollowUpSchedule, EqualNamesFindTheFirst)
{
    FollowUpSchedule schedule(
        {FollowUp("Same", "k1", 0), FollowUp("Same", "k2", 10), FollowUp("Last", "k3", 10)});
    MemberRecord member = MakeMember({FollowUpStatus::Sent, "k2", kQueuedAt});
    member.SetLastSentFollowUpId("k2");
    EXPECT_EQ(schedule.GetLastSentFollowUpName(member), "Same");
    schedule.SetNextFollowUp("Same", member); // the first one: a restart
    EXPECT_EQ(StatusOf(member), FollowUpStatus::NotStarted);
}

// The delay is signed and not raised to zero: 10:00 with -30 gives 09:30.
TEST(FollowUpSchedule, NegativeDelayFallsDueBeforeItsReference)
{
    ManualClock clock(kSubscribed);
    FollowUpSchedule schedule({FollowUp("Early", "k1", -30)});
    MemberRecord member = MakeMember({});
    EXPECT_EQ(schedule.GetDueTime(member), kSubscribed - minutes(30));
}

// Starts without follow-ups, when "(none)" is the answer for anybody, and then uses the ones it is
// given.
TEST(FollowUpInfo, ForwardsToTheFollowUpsLastSet)
{
    FupDaemon::FollowUpInfoImpl info;
    MemberRecord member = MakeMember({});
    EXPECT_EQ(info.GetNextFollowUpName(member), "(none)");
    EXPECT_EQ(info.NoneText(), "(none)");

    info.SetFollowUps(ThreeFollowUps());
    EXPECT_THAT(info.GetFollowUpNames(), testing::ElementsAre("Welcome", "Tips", "Offer"));
    info.SetNextFollowUp("Tips", member);
    EXPECT_EQ(info.GetNextFollowUpName(member), "Tips");
    member.SetLastSentFollowUpAt(kQueuedAt);
    EXPECT_EQ(info.GetLastSentFollowUpAt(member), kQueuedAt);
    // Has the effect of choosing the first follow-up: the member stood before Tips and is back
    // before Welcome.
    info.Restart(member);
    EXPECT_EQ(info.GetNextFollowUpName(member), "Welcome");
}

} // namespace
