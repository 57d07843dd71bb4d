// How the engine threads tell the user what the server is doing. They never touch a window: each
// progress step is posted as a status code (with a count for the codes that carry one) to the one
// status sink of the process, which the main window installs (with queued calls onto its own
// thread) once it exists. Posting never waits for the sink to act on the code.
#pragma once

#include <memory>

// The codes and what posts them.
enum class ServerStatus : int {
    Checking = 1,         // a cycle has started
    Downloading = 2,      // download stage
    Processing = 3,       // processing of received messages
    Sending = 4,          // never posted by the engine
    Removing = 5,         // removal of processed messages from the servers
    CycleDone = 6,        // a cycle ended without an error (also when stopped early)
    Idle = 7,             // the main loop, not paused
    CycleFailed = 8,      // a stage of the cycle failed with an error
    Paused = 9,           // the main loop, paused
    Stopped = 10,         // the engine threads stopped
    MessageReceived = 11, // one message stored by the download stage
    MessagesSent = 12,    // count: messages sent in one run of the send loop (only when above 0)
    MessagesDeleted = 13, // count: messages deleted on one account (may be 0)
    FollowingUp = 14,     // follow-up stage
};

class IServerStatusSink {
public:
    virtual ~IServerStatusSink() = default;
    // Called on the posting engine thread; must return quickly and must not call back into the
    // engine. `value` is the count of codes 12 and 13, 0 otherwise.
    virtual void OnServerStatus(int code, int value) = 0;
};

// Installs the sink for the whole process and returns the one it replaces; null removes it.
std::shared_ptr<IServerStatusSink> SetServerStatusSink(std::shared_ptr<IServerStatusSink> sink);

// Hands the code to the installed sink; false, posting nothing, while there is none. Any thread.
bool PostServerStatus(int code, int value);
bool PostServerStatus(ServerStatus status, int value = 0);
