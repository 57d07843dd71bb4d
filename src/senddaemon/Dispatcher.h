// SendDaemon::CDispatcher: serves one outgoing account. It owns the account's pool of senders
// (up to "MaxConnections" of the kind named by "SendMethod") and, at every dispatch step, hands at
// most one message to an idle sender: a priority message first, otherwise the next one of the
// queue. A message is examined (complete, not being written, recipient domains allowed), moved
// into ".Queue" and handed over; the sender reports on its worker thread, and the dispatcher
// passes the result on to the send daemon while the file still lies in ".Queue", then hands it to
// the account's removal folder (deleted there off the sender's thread) or keeps it in ".Sent".
// No message leaves the outbox without a reported result: one that cannot be handed over stays
// queued.
//
// Initialising repairs what an interrupted run left: messages in flight go back into the queue,
// set-aside messages older than an hour too, empty and unfinished message files are removed, and
// what waited in the removal folder is deleted.
//
// The dispatch step and the pool operations take the dispatcher's lock; the sender events take
// none, so stopping senders under the lock cannot wait on an event that waits for the lock.
#pragma once

#include "senddaemon/BatchFolder.h"
#include "senddaemon/DispatchSettings.h"
#include "senddaemon/MessageIterator.h"
#include "senddaemon/MessageSenderEvents.h"
#include "senddaemon/MessageSenderList.h"
#include "senddaemon/QueueChanges.h"
#include "senddaemon/RemovalFolder.h"
#include "utility/runtime/Observer.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class PosixFile;

namespace SendDaemon {

class CConfiguration;
class IDispatcher_SendMessageEvents;

class CDispatcher : public CObserver, public IMessageSender_SendMessageEvents {
public:
    // How old (seconds since the file was made) a set-aside message must be to go back.
    static constexpr int kBlockedRetrySeconds = 3600;

    CDispatcher() = default;
    // Stops the senders (waiting without limit) and detaches from the configuration.
    ~CDispatcher() override;

    bool Initialize(const std::string& accountId, const std::filesystem::path& accountFolder,
                    std::shared_ptr<CConfiguration> configuration,
                    IDispatcher_SendMessageEvents* eventsSink);
    // One step. True when a message was handed over, examined and skipped or booked, or all
    // senders are busy; false when there was nothing to do, a message could not be handed over,
    // or the account is being removed.
    bool Dispatch();
    bool IsBusy();
    void CancelSending();
    bool GetSentFolder(CBatchFolder& folder);
    // Stops the senders, waiting up to `seconds` (-1: no limit); the dispatcher dispatches no
    // more afterwards.
    void StopAndWait(int seconds);
    void RecreateSenders();

    // A change of the account's configuration; the pool follows at the next step.
    bool Update(CSubject* subject) override;

    void MessageSender_OnSendComplete(const std::string& file) override;
    void MessageSender_OnSendError(const std::string& file, const std::string& error) override;
    void MessageSender_OnThreadStart() override;
    void MessageSender_OnThreadExit() override;

private:
    int GetMaxConnections();
    std::string GetSendMethod();
    bool IsBeingUnregistered();
    bool GetSaveSentMessages();

    bool RepairAccountFolder();
    void ReturnSetAsideMessages(CBatchFolder& blocked, CBatchFolder& queue);
    void RemoveEmptyAndUnfinishedFiles();
    bool CreateSenders();
    void StopSenders(int seconds);

    // A message's sender and recipients as read from its file (`read` false: it could not be).
    struct MessageEnvelope {
        bool read = false;
        std::string from;
        std::string recipients;
    };

    bool DispatchNext();
    // The first message of ".Priority" handed over; false when there was none to hand over.
    bool DispatchPriority();
    bool DispatchMessage(const std::filesystem::path& file);
    // `text`: the message's whole text when it was read whole with its header, else empty.
    bool HandOver(PosixFile& claim, const std::filesystem::path& file, const MessageEnvelope& envelope,
                  CMessageSender& sender, std::string text);
    bool StartDelivery(const std::filesystem::path& inFlight, const MessageEnvelope& envelope,
                       CMessageSender& sender, std::string text);
    // False when the recipients' domains refuse the message, which is then reported failed (the
    // claim on it is closed first).
    bool CheckDomainFilter(PosixFile& claim, const std::filesystem::path& file, const MessageEnvelope& envelope);
    bool OnSendFailed(const std::string& file, const std::string& error);
    bool DeleteReportedFile(const std::string& file);
    void ReportHeldMessage(const std::string& reason);
    // The envelope of a message in flight, read when it was handed over (or from its file when
    // it was not), so that reporting a result reads no file.
    void RememberEnvelope(const std::string& file, const MessageEnvelope& envelope);
    MessageEnvelope TakeEnvelope(const std::string& file);

    std::string accountId_;
    std::filesystem::path accountFolder_;
    std::shared_ptr<CConfiguration> configuration_;
    CDispatchSettings settings_;
    CMessageIterator queueWalker_;
    CBatchFolder inFlight_; // ".Queue"
    CRemovalFolder removal_; // where reported files go; used by the senders' worker threads
    // An idle step walks the queue and ".Priority" again only once something was put there.
    CQueueWalkGate queueGate_;
    CQueueWalkGate priorityGate_;
    MessageSenderList senders_;
    std::atomic<IDispatcher_SendMessageEvents*> eventsSink_{nullptr};
    std::atomic<bool> retired_{false};
    std::string lastHeldReason_; // the last reason a message stayed queued, logged once
    // Guards the walker, the pool and the fields above it; re-entrant as operations nest.
    std::recursive_mutex mutex_;
    std::mutex envelopesMutex_; // guards envelopes_, used by the senders' worker threads too
    std::unordered_map<std::string, MessageEnvelope> envelopes_; // by in-flight path
};

} // namespace SendDaemon
