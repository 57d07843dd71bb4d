// The engine's status codes as the main window shows them: one cycle played through as a table.
#include "gui/mainframe/ServerStatusPresenter.h"
#include "utility/runtime/ZqkException.h"

#include <gtest/gtest.h>

namespace {

// Plays engine status codes into a presenter and compares what the main window would show after
// each: two text panes and whether its commands are enabled. The presenter keeps state from one
// code to the next, such as counts, the last summary and noted errors, so the order of the calls
// is part of each test. Apply takes a code with its count and tells whether the summary timer
// should start; SummaryShown then stands for the end of that timer and replaces the summary.
struct StatusStep {
    int code;
    int count;
    const char* messagePane;
    const char* statusPane;
    bool startsSummaryTimer;
    bool canStart;
    bool canSendReceive;
};

TEST(ServerStatusPresenter, ShowsOneCycleAndItsSummary)
{
    // The rows build on each other. Two rows with code 11 make "Received: 2", and the count 3 of
    // code 13 makes "Deleted: 3"; the count 4 of code 12 appears in no text. A summary or error
    // text stays in the message pane until a later one replaces it.
    const StatusStep steps[] = {
        {10, 0, "", "Stopped.", false, true, false},
        {1, 0, "", "Working...", false, false, false},
        {2, 0, "", "Checking for new mail...", false, false, false},
        {11, 0, "", "Receiving new mail.", false, false, false},
        {11, 0, "", "Receiving new mail.", false, false, false},
        {3, 0, "", "Processing messages...", false, false, false},
        {5, 0, "", "Looking for messages to delete from server...", false, false, false},
        {13, 3, "", "Deleting messages...", false, false, false},
        {14, 0, "", "Scheduling follow-ups...", false, false, false},
        {12, 4, "", "Sending messages...", false, false, false},
        {6, 0, "Done. Received: 2. Deleted: 3.", "", true, false, false},
        {7, 0, "Done. Received: 2. Deleted: 3.", "", false, false, true},
        {8, 0, "Error occurred while processing mail.", "", true, false, false},
        {9, 0, "Error occurred while processing mail.", "Stopped.", false, true, false},
        // A new cycle counts afresh from its download and delete steps.
        {2, 0, "Error occurred while processing mail.", "Checking for new mail...", false, false,
         false},
        {5, 0, "Error occurred while processing mail.",
         "Looking for messages to delete from server...", false, false, false},
        {6, 0, "Done. Received: 0. Deleted: 0.", "", true, false, false},
    };
    // One presenter for the whole table; a fresh one per row would lose the counts and the texts
    // carried over.
    ServerStatusPresenter presenter;
    for (const StatusStep& step : steps) {
        SCOPED_TRACE(step.code);
        EXPECT_EQ(presenter.Apply(step.code, step.count), step.startsSummaryTimer);
        EXPECT_EQ(presenter.MessagePane(), step.messagePane);
        EXPECT_EQ(presenter.StatusPane(), step.statusPane);
        EXPECT_EQ(presenter.CanStart(), step.canStart);
        EXPECT_EQ(presenter.CanStop(), !step.canStart);
        EXPECT_EQ(presenter.CanSendReceive(true), step.canSendReceive);
        // With false the command stays disabled in each state, even after code 7, the one row that
        // allows it with true.
        EXPECT_FALSE(presenter.CanSendReceive(false));
    }
    presenter.SummaryShown();
    EXPECT_EQ(presenter.MessagePane(), "Ready");
}

TEST(ServerStatusPresenter, CodeOutsideTheTableIsAnInternalErrorAndChangesNothing)
{
    ServerStatusPresenter presenter;
    // Leaves a summary, an empty status pane and last status 7, so that a change by a rejected
    // code would be seen.
    presenter.Apply(6, 0);
    presenter.Apply(7, 0);
    // 0 and 15 lie directly beside the lowest and highest codes of the table above, 1 and 14.
    for (int code : {0, 15, -1}) {
        SCOPED_TRACE(code);
        EXPECT_THROW(presenter.Apply(code, 0), CZqkException);
        EXPECT_EQ(presenter.MessagePane(), "Done. Received: 0. Deleted: 0.");
        EXPECT_EQ(presenter.StatusPane(), "");
        EXPECT_EQ(presenter.LastStatus(), 7);
    }
}

TEST(ServerStatusPresenter, CycleWithErrorsSaysSoUntilACycleSucceeds)
{
    ServerStatusPresenter presenter;
    // Noted outside a cycle, so it is not counted: the summary below says 2 errors, not 3.
    presenter.NoteError("before any cycle");
    presenter.Apply(ServerStatusPresenter::CycleBegins, 0);
    presenter.Apply(ServerStatusPresenter::Downloading, 0);
    presenter.NoteError("Cannot connect to 127.0.0.1:1100: Connection refused");
    presenter.NoteError("Cannot connect to 127.0.0.1:1101: Connection refused");
    presenter.Apply(ServerStatusPresenter::CycleDone, 0);
    EXPECT_EQ(presenter.MessagePane(), "Done with errors. Received: 0. Deleted: 0. Errors: 2.");
    // Of several errors in a cycle the last one is kept.
    EXPECT_EQ(presenter.CycleError(), "Cannot connect to 127.0.0.1:1101: Connection refused");
    presenter.Apply(ServerStatusPresenter::Idle, 0);
    // After a cycle with errors the pane names the error instead of going back to "Ready".
    presenter.SummaryShown();
    EXPECT_EQ(presenter.MessagePane(),
              "Mail cycle failed: Cannot connect to 127.0.0.1:1101: Connection refused");

    SCOPED_TRACE("an error between cycles is not the next cycle's");
    presenter.NoteError("a sender's error while idle");
    presenter.Apply(ServerStatusPresenter::CycleBegins, 0);
    EXPECT_EQ(presenter.CycleError(), "Cannot connect to 127.0.0.1:1101: Connection refused")
        << "the error stays in sight while the next cycle runs";
    // A cycle that ends without an error of its own clears the kept one.
    presenter.Apply(ServerStatusPresenter::CycleDone, 0);
    EXPECT_EQ(presenter.MessagePane(), "Done. Received: 0. Deleted: 0.");
    EXPECT_EQ(presenter.CycleError(), "");
    presenter.SummaryShown();
    EXPECT_EQ(presenter.MessagePane(), "Ready");

    SCOPED_TRACE("a failed cycle without a logged error");
    presenter.Apply(ServerStatusPresenter::CycleBegins, 0);
    // No error was noted in this cycle, so the general text takes its place and the error is not
    // left empty.
    presenter.Apply(ServerStatusPresenter::CycleFailed, 0);
    EXPECT_EQ(presenter.CycleError(), "Error occurred while processing mail.");
}

} // namespace
