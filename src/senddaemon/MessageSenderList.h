// SendDaemon::MessageSenderList: the sender slots of one dispatcher and the kind that new senders
// are made of. Senders are made lazily by GetFreeSender. Only the dispatcher's thread (under the
// dispatcher's lock) uses a list.
#pragma once

#include "senddaemon/MessageSender.h"

#include <string>
#include <string_view>
#include <vector>

namespace SendDaemon {

class MessageSenderList {
public:
    MessageSenderList() = default;
    ~MessageSenderList();
    MessageSenderList(const MessageSenderList&) = delete;
    MessageSenderList& operator=(const MessageSenderList&) = delete;

    int GetSlotCount() const { return static_cast<int>(slots_.size()); }
    const std::string& GetMethod() const { return method_; }

private:
    friend void ConfigureSenders(MessageSenderList& list, int count, std::string_view method);
    friend CMessageSender* GetFreeSender(MessageSenderList& list);
    friend int CountBusySenders(const MessageSenderList& list);
    friend int CountRunningSenders(const MessageSenderList& list);
    friend void CancelSenders(MessageSenderList& list);
    friend void DestroySenders(MessageSenderList& list);

    std::vector<MessageSenderPtr> slots_; // an empty slot holds null
    std::string method_;
};

// Sets the kind (an empty method means "NullMessageSender") and the number of slots; new slots
// are empty, slots beyond the count are dropped with their senders.
void ConfigureSenders(MessageSenderList& list, int count, std::string_view method);
// An idle sender of the list's kind, the one that delivered most recently first (it may still
// hold an open connection); else a new sender in the first empty slot; else null. Null with the
// registry's last error when the kind cannot be made.
CMessageSender* GetFreeSender(MessageSenderList& list);
int CountBusySenders(const MessageSenderList& list);
int CountRunningSenders(const MessageSenderList& list);
// Cancel on every sender.
void CancelSenders(MessageSenderList& list);
// Stops and deletes every sender and removes all slots.
void DestroySenders(MessageSenderList& list);

} // namespace SendDaemon
