// What the main window shows of the engine's status codes: the texts of its message and status
// panes, the counters of one cycle, and which of Start, Stop and Send/Receive may run. Qt-free, so
// that the table of codes is tested without a display.
#pragma once

#include <string>

class ServerStatusPresenter {
public:
    // The engine's codes (1..14).
    enum Code {
        CycleBegins = 1,
        Downloading = 2,
        Processing = 3,
        Sending = 4,
        RemovingFromServers = 5,
        CycleDone = 6,
        Idle = 7,
        CycleFailed = 8,
        Paused = 9,
        Stopped = 10,
        MessageReceived = 11,
        MessagesSent = 12,
        MessagesDeleted = 13,
        FollowingUp = 14,
    };

    // Applies one code; a code outside 1..14 throws the internal error and changes nothing.
    // Returns true when the summary timer ("Ready" after five seconds) is to be started.
    bool Apply(int code, int count);
    // The summary timer has run out: "Ready", or what went wrong in the last cycle.
    void SummaryShown();
    // An error the log reported; counted when it falls inside a cycle.
    void NoteError(const std::string& message);

    // The last error of the last cycle, kept until a cycle ends without one; empty when none.
    const std::string& CycleError() const { return cycleError_; }

    const std::string& MessagePane() const { return messagePane_; }
    const std::string& StatusPane() const { return statusPane_; }
    int LastStatus() const { return lastStatus_; }

    bool CanStart() const;
    bool CanStop() const;
    bool CanSendReceive(bool hasLists) const;

private:
    void EndCycle();
    std::string CycleSummary() const;

    std::string messagePane_;
    std::string statusPane_ = " ";
    int lastStatus_ = Stopped;
    int received_ = 0;
    int deleted_ = 0;
    bool inCycle_ = false;
    int cycleErrors_ = 0;
    std::string lastErrorInCycle_;
    std::string cycleError_;
};
