// SendDaemon::ISendDaemon_SendMessageEvents: what the send daemon tells the rest of the program
// of every result. The engine implements it (its outgoing queue books each recipient from the
// message's header; its send-result handler logs sent messages and numbers the sender threads);
// the account tester registers one of its own.
//
// Calls come on sender worker threads, several at once. The message file still lies at the
// reported path during the call, so a handler may read it; it is deleted or moved afterwards.
#pragma once

#include <string>

namespace SendDaemon {

class ISendDaemon_SendMessageEvents {
public:
    virtual ~ISendDaemon_SendMessageEvents() = default;
    // The message was delivered. `sender` is the envelope sender, `recipients` the bare envelope
    // recipients joined by ",".
    virtual void SendDaemon_OnSendComplete(const std::string& accountId, const std::string& file,
                                           const std::string& sender,
                                           const std::string& recipients) = 0;
    // The message failed and will not be retried by the transport; the job's retry policy
    // decides what happens next.
    virtual void SendDaemon_OnSendError(const std::string& accountId, const std::string& file,
                                        const std::string& sender, const std::string& recipients,
                                        const std::string& error) = 0;
    // A sender thread starts serving, and ends; called on that thread.
    virtual void SendDaemon_OnThreadStart() = 0;
    virtual void SendDaemon_OnThreadExit() = 0;
};

} // namespace SendDaemon
