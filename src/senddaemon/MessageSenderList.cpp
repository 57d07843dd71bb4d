/*
 * Hands out senders from a limited number of slots. ConfigureSenders has to run first, because a
 * list without slots makes GetFreeSender return null. After that a slot is filled only when no
 * idle sender of the current kind exists, so the list grows with the load. The counts and
 * CancelSenders pass over slots that are still null.
 */
#include "senddaemon/MessageSenderList.h"

#include "senddaemon/ConfigurationKeys.h"
#include "senddaemon/MessageSenderRegistry.h"

namespace SendDaemon {

MessageSenderList::~MessageSenderList()
{
    DestroySenders(*this);
}

void ConfigureSenders(MessageSenderList& list, int count, std::string_view method)
{
    list.method_ = SendMethodOrDefault(method);
    // A negative count becomes 0; cast directly to size_t, -1 would ask for an enormous vector.
    list.slots_.resize(static_cast<std::size_t>(std::max(count, 0)));
}

CMessageSender* GetFreeSender(MessageSenderList& list)
{
    CMessageSender* best = nullptr;
    double bestElapsed = 0;
    for (const MessageSenderPtr& sender : list.slots_) {
        // A sender made before the method changed keeps its slot but is not picked.
        if (!sender || sender->IsBusy() || sender->GetName() != list.method_)
            continue;
        double elapsed = sender->GetLastDeliveryElapsedSeconds();
        // With idle senders at 40, 5 and 12 seconds, best moves from 40 to 5 and stays there;
        // equal times keep the earlier slot.
        if (best == nullptr || elapsed < bestElapsed) {
            best = sender.get();
            bestElapsed = elapsed;
        }
    }
    if (best != nullptr)
        return best;
    for (MessageSenderPtr& slot : list.slots_) {
        if (!slot) {
            // When Create gives null the slot stays empty, so the next call tries again.
            slot = MessageSenderRegistry::Instance().Create(list.method_);
            return slot.get();
        }
    }
    return nullptr;
}

int CountBusySenders(const MessageSenderList& list)
{
    int busy = 0;
    for (const MessageSenderPtr& sender : list.slots_)
        busy += sender && sender->IsBusy() ? 1 : 0;
    return busy;
}

int CountRunningSenders(const MessageSenderList& list)
{
    int running = 0;
    for (const MessageSenderPtr& sender : list.slots_)
        running += sender && sender->IsThreadRunning() ? 1 : 0;
    return running;
}

void CancelSenders(MessageSenderList& list)
{
    for (MessageSenderPtr& sender : list.slots_) {
        if (sender)
            sender->Cancel();
    }
}

void DestroySenders(MessageSenderList& list)
{
    list.slots_.clear(); // each deleter stops its sender's worker first
}

} // namespace SendDaemon
