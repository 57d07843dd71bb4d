// The journeys whose windows the program does not have yet. Each stops at the first step that
// needs a missing window and says which; the steps after it are listed in its comment, so that
// the journey is written out where the window lands.
#include <gtest/gtest.h>

namespace journeys {
namespace {

// A list with double opt-in made in the list sheet; 1,000 subscribers imported from a CSV a
// spreadsheet wrote (byte order mark, quoted commas, Windows-1252 names); the Subscribers page
// shows them and exports them again. Screenshots: list-sheet.png, subscribers-page.png.
TEST(ListAndImportJourney, DoubleOptInListTakesASpreadsheetsSubscribers)
{
    GTEST_SKIP() << "stops at the first step: the list sheet (File > New) is not in the program "
                    "yet, nor the Subscribers page and its import dialog";
}

// A subscription and an unsubscription request arrive at Dovecot; Send/Receive; the incoming
// report shows them processed; the requester's confirmation reaches the SMTP server; the
// unsubscriber is gone from the Subscribers page. Screenshot: incoming-report.png.
TEST(MailRequestsJourney, RequestsByMailAreProcessedAndConfirmed)
{
    GTEST_SKIP() << "stops at the first step: the mail accounts cannot be set up (no first-run "
                    "wizard), no list can be made (no list sheet), and there is no incoming report";
}

// A broadcast in the message editor (HTML, a picture, a merge field), tested to one member,
// previewed, scheduled a minute ahead and sent: one personalised copy per active member, and the
// outgoing report's counts reach the job's size. Screenshots: message-editor.png,
// outgoing-report.png.
TEST(BroadcastJourney, ScheduledBroadcastReachesEveryActiveMemberOnce)
{
    GTEST_SKIP() << "stops at the first step: File > Compose opens no message editor yet, and "
                    "there is no outgoing report";
}

// A follow-up sequence of two messages in the list sheet: a new subscriber gets the first, and
// the second after its interval on a test clock.
TEST(FollowUpJourney, NewSubscriberGetsBothFollowUpsInTurn)
{
    GTEST_SKIP() << "stops at the first step: the list sheet with its follow-up page is not in "
                    "the program yet";
}

// Backup (File > Backup), a change, restore: the change is gone and the program runs on.
TEST(BackupRestoreJourney, RestoreUndoesTheChangeAndTheProgramRunsOn)
{
    GTEST_SKIP() << "stops at the first step: Backup and Restore have no window yet (the "
                    "toolbar's Backup stays disabled)";
}

} // namespace
} // namespace journeys
