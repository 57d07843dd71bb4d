// The journeys whose windows the program does not have yet. Each stops at the first step that
// needs a missing window and says which; the steps after it are listed in its comment, so that
// the journey is written out where the window lands.
#include <gtest/gtest.h>

namespace journeys {
namespace {

// A broadcast in the message editor (HTML, a picture, a merge field), tested to one member,
// previewed, scheduled a minute ahead and sent: one personalised copy per active member, and the
// outgoing report's counts reach the job's size. Screenshots: message-editor.png,
// outgoing-report.png.
TEST(BroadcastJourney, ScheduledBroadcastReachesEveryActiveMemberOnce)
{
    GTEST_SKIP() << "stops at the test send: the broadcast editor offers no test sending and "
                    "no preview yet";
}

// A follow-up sequence of two messages in the list sheet: a new subscriber gets the first, and
// the second after its interval on a test clock.
TEST(FollowUpJourney, NewSubscriberGetsBothFollowUpsInTurn)
{
    GTEST_SKIP() << "stops at the first step: the list sheet has no Follow-Up Messages page yet";
}

} // namespace
} // namespace journeys
