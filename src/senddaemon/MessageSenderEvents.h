// SendDaemon::IMessageSender_SendMessageEvents: how a sender reports to its dispatcher. Every call
// comes on the sender's worker thread while the sender still counts as busy; the message file
// still lies at the reported path.
#pragma once

#include <string>

namespace SendDaemon {

class IMessageSender_SendMessageEvents {
public:
    virtual ~IMessageSender_SendMessageEvents() = default;
    // The message was delivered.
    virtual void MessageSender_OnSendComplete(const std::string& file) = 0;
    // The delivery failed; the text is the worker thread's last error.
    virtual void MessageSender_OnSendError(const std::string& file, const std::string& error) = 0;
    // A worker thread began serving this sink; raised once per thread, before its first result.
    virtual void MessageSender_OnThreadStart() = 0;
    // That worker thread is ending.
    virtual void MessageSender_OnThreadExit() = 0;
};

} // namespace SendDaemon
