/*
 * Turns the engine's stream of status codes into pane texts, counters and command states. Apply
 * handles one code at a time: it records the code, sets the status text and updates the counters,
 * and a code that ends a cycle also fills the message pane. NoteError adds errors while a cycle is
 * running, and EndCycle settles them into cycleError_, which SummaryShown later reads.
 */
#include "gui/mainframe/ServerStatusPresenter.h"

#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <cstdio>

namespace {

// The location users quote back to support for an unknown code.
constexpr int kUnknownCodeLine = 1167;

const char* StatusText(int code)
{
    switch (code) {
    case ServerStatusPresenter::CycleBegins:
        return "Working...";
    case ServerStatusPresenter::Downloading:
        return "Checking for new mail...";
    case ServerStatusPresenter::Processing:
        return "Processing messages...";
    case ServerStatusPresenter::Sending:
    case ServerStatusPresenter::MessagesSent:
        return "Sending messages...";
    case ServerStatusPresenter::RemovingFromServers:
        return "Looking for messages to delete from server...";
    case ServerStatusPresenter::Paused:
    case ServerStatusPresenter::Stopped:
        return "Stopped.";
    case ServerStatusPresenter::MessageReceived:
        return "Receiving new mail.";
    case ServerStatusPresenter::MessagesDeleted:
        return "Deleting messages...";
    case ServerStatusPresenter::FollowingUp:
        return "Scheduling follow-ups...";
    // CycleDone, Idle and CycleFailed end up here and blank the status pane.
    default:
        return "";
    }
}

} // namespace

bool ServerStatusPresenter::Apply(int code, int count)
{
    // Checked before any member is written, so a rejected code leaves the state untouched.
    if (code < CycleBegins || code > FollowingUp)
        ThrowZqkException(InternalErrorTextAt("mainfrm", kUnknownCodeLine));
    lastStatus_ = code;
    statusPane_ = StatusText(code);
    switch (code) {
    // Only the error tally starts here; received_ and deleted_ are zeroed by the codes of their
    // own phases.
    case CycleBegins:
        inCycle_ = true;
        cycleErrors_ = 0;
        lastErrorInCycle_.clear();
        break;
    case Downloading:
        received_ = 0;
        break;
    case RemovingFromServers:
        deleted_ = 0;
        break;
    case MessageReceived:
        // One code stands for one message and count is ignored, whereas MessagesDeleted adds its
        // count: 3 and then 2 make 5.
        ++received_;
        break;
    case MessagesDeleted:
        deleted_ += count;
        break;
    case CycleDone:
        EndCycle();
        messagePane_ = CycleSummary();
        return true;
    case CycleFailed:
        EndCycle();
        // EndCycle has just set cycleError_ to the last noted error, if there was one. The general
        // text fills in otherwise, so that a failed cycle never looks like a good one to
        // SummaryShown.
        if (cycleError_.empty())
            cycleError_ = "Error occurred while processing mail.";
        messagePane_ = "Error occurred while processing mail.";
        return true;
    default:
        break;
    }
    return false;
}

void ServerStatusPresenter::EndCycle()
{
    inCycle_ = false;
    cycleError_ = cycleErrors_ > 0 ? lastErrorInCycle_ : std::string();
}

std::string ServerStatusPresenter::CycleSummary() const
{
    // Large enough: the longer text with three 11-character numbers takes 83 characters and the
    // terminator.
    char text[128];
    if (cycleErrors_ == 0)
        std::snprintf(text, sizeof text, "Done. Received: %i. Deleted: %i.", received_, deleted_);
    else
        std::snprintf(text, sizeof text, "Done with errors. Received: %i. Deleted: %i. Errors: %i.",
                      received_, deleted_, cycleErrors_);
    return text;
}

void ServerStatusPresenter::NoteError(const std::string& message)
{
    // Errors outside a cycle are not counted, so they cannot mark the next cycle as failed.
    if (!inCycle_)
        return;
    ++cycleErrors_;
    lastErrorInCycle_ = message;
}

void ServerStatusPresenter::SummaryShown()
{
    // A failed cycle stays in sight until one succeeds: the log tab is easily missed.
    messagePane_ = cycleError_.empty() ? "Ready" : "Mail cycle failed: " + cycleError_;
}

bool ServerStatusPresenter::CanStart() const
{
    // lastStatus_ begins as Stopped, so Start is available before the first code arrives.
    return lastStatus_ == Paused || lastStatus_ == Stopped;
}

bool ServerStatusPresenter::CanStop() const
{
    return !CanStart();
}

bool ServerStatusPresenter::CanSendReceive(bool hasLists) const
{
    // CycleDone is not enough; the engine has to report Idle first.
    return lastStatus_ == Idle && hasLists;
}
