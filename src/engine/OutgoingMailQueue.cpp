/*
 * Joins the scheduler's side of the queue to the transport. On the way out, the base class calls
 * the Do methods under its mutex, and both enqueue methods meet in Store, which completes a copy
 * of the message and hands over its text. On the way back, the transport calls the two event
 * methods, which read the header from the message file and raise the signals without taking that
 * mutex. The transport must outlive this object, because the destructor still calls it.
 */
#include "engine/OutgoingMailQueue.h"

#include "engine/JobDaemonException.h"
#include "engine/OutgoingHeaders.h"
#include "engine/SentMessageHeader.h"

#include "datalayer/PrivateHeaders.h"
#include "utility/log/Log.h"
#include "utility/runtime/LastError.h"

#include <climits>
#include <exception>

namespace {

CMimeHeader ReadHeader(const std::filesystem::path& file, const char* outcome)
{
    CMimeHeader header;
    if (!LoadSentMessageHeader(file, header))
        WriteLog(LogLevel::Error, "The header of the %s message \"%s\" could not be read: %s",
                 outcome, file.c_str(), GetLastErrorMessage().c_str());
    return header;
}

} // namespace

OutgoingMailQueue::OutgoingMailQueue(IOutgoingTransport& transport) : transport_(transport)
{
    // The base class's signals already exist at this point, so a report that arrives at once can
    // be raised.
    transport_.AddSendEventHandler(*this);
}

OutgoingMailQueue::~OutgoingMailQueue()
{
    // Done in the destructor body, before the base class destroys the signals that a later report
    // would use.
    transport_.RemoveSendEventHandler(*this);
}

void OutgoingMailQueue::ForEachQueuedMessage(const std::string& accountId,
                                             const HeaderVisitor& visitor)
{
    // Runs without the queue's mutex, so enqueueing can go on during the listing.
    bool opened = transport_.ForEachQueuedMessageFile(accountId, [&](const auto& file) {
        CMimeHeader header;
        if (header.LoadFromFile(file)) // a file being written or taken away meanwhile is skipped
            visitor(header);
    });
    // The transport answers with a flag, this interface with an exception; the reason is taken
    // from the thread's last error.
    if (!opened)
        throw JobDaemon::Exception(GetLastErrorMessage());
}

void OutgoingMailQueue::OnMessageSent(const std::string& accountId,
                                      const std::filesystem::path& file)
{
    // The header is read before this call returns, because the transport promises the file at that
    // path only during the call.
    RaiseSent(accountId, ReadHeader(file, "sent"));
}

void OutgoingMailQueue::OnMessageFailed(const std::string& accountId,
                                        const std::filesystem::path& file, const std::string& error)
{
    RaiseFailed(accountId, ReadHeader(file, "failed"), error);
}

std::vector<std::string> OutgoingMailQueue::DoGetAccountIds()
{
    std::vector<std::string> ids;
    // A list that was partly filled before the failure is dropped, so ForEachAccount visits no
    // account rather than some of them.
    if (!transport_.GetAccountIds(ids))
        ids.clear();
    return ids;
}

bool OutgoingMailQueue::DoEnqueue(const std::string& accountId, const std::string& returnPath,
                                  const CMessage& message)
{
    return Store(accountId, returnPath, message, false);
}

bool OutgoingMailQueue::DoEnqueuePriority(const std::string& accountId,
                                          const std::string& returnPath, const CMessage& message)
{
    return Store(accountId, returnPath, message, true);
}

int OutgoingMailQueue::DoGetQueuedCount(const std::string& accountId)
{
    std::size_t count = 0;
    if (!transport_.GetQueuedMessageCount(accountId, count))
        return 0;
    // A count too large for int becomes INT_MAX instead of wrapping to a negative number, which
    // would look like free room.
    return count > INT_MAX ? INT_MAX : static_cast<int>(count);
}

// The scheduler decides what becomes of a recipient whose message was not stored; the reason is
// logged here, where it is known.
bool OutgoingMailQueue::Store(const std::string& accountId, const std::string& returnPath,
                              const CMessage& message, bool priority)
{
    try {
        // Work is done on a copy, as the caller's message must stay unchanged.
        CMessage outgoing = message;
        // With an empty return path, a value the message already carries in this field is left
        // alone.
        if (!returnPath.empty())
            outgoing.SetHeader(kReturnPathOverrideField, returnPath);
        if (!CompleteOutgoingHeader(outgoing)) {
            WriteLog(LogLevel::Error, "A message for outgoing account %s was not queued: %s",
                     accountId.c_str(), GetLastErrorMessage().c_str());
            return false;
        }
        // Taken only after the header is complete, since this text is what gets stored.
        std::string text = outgoing.GetText();
        return priority ? transport_.QueuePriorityMessage(accountId, text)
                        : transport_.QueueMessage(accountId, text);
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error, "A message for outgoing account %s was not queued: %s",
                 accountId.c_str(), error.what());
    }
    return false;
}

EngineStoreBuilder OutgoingMailQueueBuilder()
{
    return [](EngineContext& context) -> std::unique_ptr<IEngineStore> {
        auto* transport =
            dynamic_cast<IOutgoingTransport*>(context.GetSlotStore(EngineStoreSlot::SendDaemon));
        // The cast gives null for a null store as well as for one that does not implement the
        // interface.
        if (!transport)
            return nullptr;
        return std::make_unique<OutgoingMailQueue>(*transport);
    };
}
