// SendDaemon::IDispatcher_SendMessageEvents: how a dispatcher reports each result to the send
// daemon. Calls come on sender worker threads, several at once; the message file still lies at
// the reported path (in ".Queue", or in the queue for a message refused before it was handed
// over) and is deleted or moved only after the call returns.
#pragma once

#include <string>

namespace SendDaemon {

class IDispatcher_SendMessageEvents {
public:
    virtual ~IDispatcher_SendMessageEvents() = default;
    virtual void Dispatcher_OnSendComplete(const std::string& accountId, const std::string& file,
                                           const std::string& sender,
                                           const std::string& recipients) = 0;
    virtual void Dispatcher_OnSendError(const std::string& accountId, const std::string& file,
                                        const std::string& sender, const std::string& recipients,
                                        const std::string& error) = 0;
    virtual void Dispatcher_OnThreadStart() = 0;
    virtual void Dispatcher_OnThreadExit() = 0;
};

} // namespace SendDaemon
