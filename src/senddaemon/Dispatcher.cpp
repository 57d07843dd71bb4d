#include "senddaemon/Dispatcher.h"

#include "mime/MimeHeader.h"
#include "senddaemon/BatchCounts.h"
#include "senddaemon/BatchFolder.h"
#include "senddaemon/Configuration.h"
#include "senddaemon/ConfigurationKeys.h"
#include "senddaemon/DispatcherEvents.h"
#include "senddaemon/MessageAddresses.h"
#include "senddaemon/MessageFiles.h"
#include "senddaemon/MessageSenderRegistry.h"
#include "senddaemon/MessageText.h"
#include "senddaemon/OutboxFolders.h"
#include "senddaemon/SenderLog.h"
#include "utility/time/Clock.h"
#include "utility/files/FileException.h"
#include "utility/files/FileOperations.h"
#include "utility/files/FileStatus.h"
#include "utility/files/Folders.h"
#include "utility/runtime/LastError.h"
#include "utility/log/Log.h"
#include "utility/files/PathText.h"
#include "utility/files/RetryFile.h"
#include "utility/process/WaitPump.h"

#include <boost/date_time/c_local_time_adjustor.hpp>
#include <boost/date_time/posix_time/conversion.hpp>

#include <cerrno>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

using SteadyClock = std::chrono::steady_clock;

// When any dispatcher last handed a message over (program start before the first); it only
// feeds a debug line.
std::atomic<SteadyClock::rep> lastDispatchTick{SteadyClock::now().time_since_epoch().count()};

// A debug line for a message passed over because it is held (being written) or empty.
void LogPassedOver(const fs::path& file, int length)
{
    PosixFile probe;
    bool nowOpen = probe.Open(file, FileMode::modeRead | FileMode::shareExclusive);
    LogSenderFormat(SenderLogDebug, "[%u] DispatchMessage - Cannot exclusively open (%s : %i) %s.\n",
                    SenderThreadNumber(), file.c_str(), length, nowOpen ? "Now can open" : "Still cannot open");
}

// The file's creation time is older than the given number of seconds by the program's clock.
bool IsOlderThan(const fs::path& file, int seconds)
{
    std::time_t created = 0;
    if (!GetFileCreationTimeEx(file, created))
        return false;
    using Adjustor = boost::date_time::c_local_adjustor<boost::posix_time::ptime>;
    boost::posix_time::ptime made = Adjustor::utc_to_local(boost::posix_time::from_time_t(created));
    return Clock::Instance().Now() - made > boost::posix_time::seconds(seconds);
}

// The messages of a queue folder that pass the test, collected before any of them is touched.
template <typename Test> std::vector<fs::path> CollectMessages(const fs::path& root, Test test)
{
    std::vector<fs::path> found;
    CMessageIterator walker;
    walker.OpenFolder(root);
    fs::path message;
    do {
        if (walker.GetCurrentMessage(message) && test(message))
            found.push_back(message);
    } while (walker.Next());
    return found;
}

} // namespace

CDispatcher::~CDispatcher()
{
    StopAndWait(-1);
    if (configuration_)
        configuration_->Detach(this);
}

// Configuration readings: from memory, current as DispatchSettings.h says.

int CDispatcher::GetMaxConnections()
{
    if (!configuration_)
        return kDefaultMaxConnections;
    return settings_.Get(*configuration_).maxConnections;
}

std::string CDispatcher::GetSendMethod()
{
    if (!configuration_) {
        SetLastErrorText(InternalErrorText());
        return "";
    }
    return settings_.Get(*configuration_).sendMethod;
}

bool CDispatcher::IsBeingUnregistered()
{
    if (!configuration_) {
        SetLastErrorText(InternalErrorText());
        return false;
    }
    return settings_.Get(*configuration_).beingUnregistered;
}

bool CDispatcher::GetSaveSentMessages()
{
    return configuration_ && settings_.Get(*configuration_).saveSentMessages;
}

// Initialisation.

bool CDispatcher::Initialize(const std::string& accountId, const fs::path& accountFolder,
                             std::shared_ptr<CConfiguration> configuration,
                             IDispatcher_SendMessageEvents* eventsSink)
{
    std::lock_guard lock(mutex_);
    StopSenders(-1);
    if (configuration_ && configuration_ != configuration)
        configuration_->Detach(this);
    accountId_ = accountId;
    accountFolder_ = accountFolder;
    configuration_ = std::move(configuration);
    settings_.Forget();
    if (!configuration_) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    configuration_->Attach(this);
    if (!RepairAccountFolder() || !GetQueueFolder(accountFolder_, inFlight_) || !removal_.Open(accountFolder_))
        return false;
    queueGate_.Follow(accountFolder_);
    priorityGate_.Follow(CombinePath(accountFolder_, fs::path(kPriorityFolderName)));
    queueWalker_.OpenFolder(accountFolder_);
    eventsSink_ = eventsSink;
    retired_ = false;
    return CreateSenders();
}

bool CDispatcher::RepairAccountFolder()
{
    CBatchFolder blocked;
    CBatchFolder inFlight;
    CBatchFolder queue;
    if (!MakeDirEx(accountFolder_) || !GetBlockedFolder(accountFolder_, blocked) ||
        !GetQueueFolder(accountFolder_, inFlight) || !GetAccountBatchFolder(accountFolder_, queue))
        return false;
    ReturnSetAsideMessages(blocked, queue);
    // A message that was being sent when the program stopped is queued again (it may have
    // reached its recipient; the transport cannot know).
    if (!inFlight.MoveAllTo(queue))
        return false;
    RemoveEmptyAndUnfinishedFiles();
    return true;
}

void CDispatcher::ReturnSetAsideMessages(CBatchFolder& blocked, CBatchFolder& queue)
{
    fs::path root;
    blocked.GetPath(root);
    auto due = CollectMessages(root, [](const fs::path& file) {
        return IsOlderThan(file, kBlockedRetrySeconds);
    });
    for (const fs::path& file : due) {
        if (!blocked.MoveMessageTo(file, queue))
            LogSenderFormat(SenderLogWarning, "Cannot return the set-aside message \"%s\": %s",
                            file.c_str(), GetLastErrorMessage().c_str());
    }
}

void CDispatcher::RemoveEmptyAndUnfinishedFiles()
{
    CBatchFolder queue;
    CBatchFolder priority;
    GetAccountBatchFolder(accountFolder_, queue);
    GetPriorityFolder(accountFolder_, priority);
    for (CBatchFolder* folder : {&queue, &priority}) {
        fs::path root;
        folder->GetPath(root);
        for (const std::string& batch : folder->GetBatchNames())
            RemoveAbandonedMessageParts(CombinePath(root, batch));
        // An empty message file is what a writer of an older version left when it crashed.
        auto empty = CollectMessages(root, [](const fs::path& file) { return GetFileLength(file) == 0; });
        for (const fs::path& file : empty) {
            if (RetryDeleteFile(file))
                NoteMessageRemoved(file);
        }
    }
}

// The pool of senders.

bool CDispatcher::CreateSenders()
{
    int count = GetMaxConnections();
    if (count < 1) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    ConfigureSenders(senders_, count, GetSendMethod());
    return true;
}

void CDispatcher::StopSenders(int seconds)
{
    CancelSenders(senders_);
    auto start = SteadyClock::now();
    while (CountRunningSenders(senders_) > 0 &&
           (seconds < 0 || SteadyClock::now() - start < std::chrono::seconds(seconds))) {
        RunWaitPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DestroySenders(senders_);
}

bool CDispatcher::IsBusy()
{
    std::lock_guard lock(mutex_);
    return CountBusySenders(senders_) > 0;
}

void CDispatcher::CancelSending()
{
    std::lock_guard lock(mutex_);
    CancelSenders(senders_);
}

bool CDispatcher::GetSentFolder(CBatchFolder& folder)
{
    std::lock_guard lock(mutex_);
    return SendDaemon::GetSentFolder(accountFolder_, folder);
}

void CDispatcher::StopAndWait(int seconds)
{
    std::lock_guard lock(mutex_);
    retired_ = true;
    StopSenders(seconds);
    // A sender still running after a bounded wait deletes its file itself.
    removal_.Close();
}

void CDispatcher::RecreateSenders()
{
    std::lock_guard lock(mutex_);
    StopSenders(-1);
    CreateSenders();
}

bool CDispatcher::Update(CSubject*)
{
    if (CConfiguration::ChangeBeingNotified() == nullptr) {
        SetLastErrorText(InvalidArgumentsText());
        return false;
    }
    return true; // the pool is compared with the file at the next step
}

// Dispatching.

bool CDispatcher::Dispatch()
{
    if (retired_ || IsBeingUnregistered()) {
        SetLastErrorText("The account \"" + accountFolder_.string() + "\" is being unregistered.");
        return false;
    }
    std::lock_guard lock(mutex_);
    int maxConnections = GetMaxConnections();
    if (senders_.GetSlotCount() != maxConnections ||
        senders_.GetMethod() != SendMethodOrDefault(GetSendMethod()))
        RecreateSenders();
    if (CountBusySenders(senders_) >= maxConnections)
        return true;
    return DispatchNext();
}

bool CDispatcher::DispatchPriority()
{
    if (accountFolder_.empty() || priorityGate_.MaySkip())
        return false;
    // Walked straight from its path: opening it as a batch folder would list it once more.
    priorityGate_.BeginWalk();
    CMessageIterator priority;
    priority.OpenFolder(CombinePath(accountFolder_, fs::path(kPriorityFolderName)));
    fs::path message;
    bool found = priority.GetListedMessage(message);
    priorityGate_.EndWalk(!found);
    if (!found || !DispatchMessage(message))
        return false;
    LogSenderMessage(SenderLogDebug, "Dispatched priority message\n");
    return true;
}

bool CDispatcher::DispatchNext()
{
    if (DispatchPriority())
        return true;
    if (queueGate_.MaySkip())
        return false;
    queueGate_.BeginWalk();
    fs::path message;
    bool result = queueWalker_.GetListedMessage(message) && DispatchMessage(message);
    bool emptyAtStart = false;
    if (!queueWalker_.Next()) {
        // At the end: start over, so that messages added to earlier batches are found.
        queueWalker_.First();
        bool listed = queueWalker_.GetListedMessage(message);
        emptyAtStart = !listed;
        if (!result) {
            result = listed && DispatchMessage(message);
            queueWalker_.Next();
        }
    }
    queueGate_.EndWalk(emptyAtStart && !result);
    return result;
}

bool CDispatcher::DispatchMessage(const fs::path& file)
{
    // Held exclusively from here until it lies in ".Queue": the header is read and the file moved
    // through this one opening. A message still being written (locked) or left empty is passed
    // over for now; one taken away since the folder was listed is no message.
    CMessageClaim claim;
    if (!claim.Take(file)) {
        if (errno == ENOENT)
            return false;
        LogPassedOver(file, -1);
        return true;
    }
    std::string header;
    std::string whole; // the whole text of a short message, handed to the sender
    try {
        ReadMessageHeaderBlock(claim, header, whole);
    } catch (const FileException&) {
        claim.Close();
        LogPassedOver(file, -1);
        return true;
    }
    if (header.empty()) {
        claim.Close();
        LogPassedOver(file, 0);
        return true;
    }
    MessageEnvelope envelope;
    CMimeHeader parsed;
    envelope.read = parsed.Parse(header) && SenderAndRecipientsOf(parsed, envelope.from, envelope.recipients);
    if (!CheckDomainFilter(claim, file, envelope)) {
        LogSenderMessage(SenderLogDebug, "Filtered out\n");
        return true;
    }
    CMessageSender* sender = GetFreeSender(senders_);
    if (sender == nullptr) {
        LogSenderMessage(SenderLogDebug, "*** No senders available.");
        if (MessageSenderRegistry::Instance().IsRegistered(senders_.GetMethod())) {
            ReportHeldMessage("No available senders.");
            return false;
        }
        // No sender of this kind can ever be had: the message fails, so that the job's retry
        // policy decides, rather than waiting in the queue for a kind that does not exist.
        LogSenderFormat(SenderLogError, "The sending method \"%s\" of account \"%s\" is not available.",
                        senders_.GetMethod().c_str(), accountId_.c_str());
        claim.Close(); // the handlers read the file
        RememberEnvelope(file.string(), envelope);
        OnSendFailed(file.string(), "No available senders.");
        return true;
    }
    return HandOver(claim, file, envelope, *sender, std::move(whole));
}

bool CDispatcher::HandOver(PosixFile& claim, const fs::path& file, const MessageEnvelope& envelope,
                           CMessageSender& sender, std::string text)
{
    fs::path inFlightPath;
    // Not synced: should the system lose the rename in a crash, the message is found back in the
    // queue instead of in ".Queue", from where it is queued again at the next start all the same.
    // Either way it is sent again, so a sync would only slow every hand-over down.
    if (!inFlight_.MoveHeldMessage(claim, file, inFlightPath, MoveSync::Unsynced)) {
        LogSenderMessage(SenderLogDebug, "AddMessage failed");
        ReportHeldMessage(GetLastErrorMessage());
        return false;
    }
    claim.Close();
    lastHeldReason_.clear();
    bool started = StartDelivery(inFlightPath, envelope, sender, std::move(text));
    if (started) {
        auto now = SteadyClock::now();
        auto last = SteadyClock::time_point(SteadyClock::duration(lastDispatchTick.exchange(now.time_since_epoch().count())));
        LogSenderFormat(SenderLogDebug, "OK. Dispatch time: %g",
                        std::chrono::duration<double>(now - last).count());
        return true;
    }
    // The sender did not take it: back into the queue for a later step (failing that, it goes
    // back when the dispatcher is next initialised).
    LogSenderMessage(SenderLogDebug, "Failed.");
    CBatchFolder queue;
    if (!GetAccountBatchFolder(accountFolder_, queue) || !queue.CopyMessage(inFlightPath, true, true))
        LogSenderFormat(SenderLogError, "Message \"%s\" stays in \"%s\" until the next start: %s",
                        inFlightPath.c_str(), kQueueFolderName.data(), GetLastErrorMessage().c_str());
    return false;
}

bool CDispatcher::StartDelivery(const fs::path& inFlight, const MessageEnvelope& envelope, CMessageSender& sender,
                                std::string text)
{
    LogSenderMessage(SenderLogDebug, "CDispatcher::SendMessage");
    MessageEnvelope known = envelope;
    // Unreadable before the move: read once more, so that the failure names the file as it now lies.
    if (!known.read && !ReadSenderAndRecipients(inFlight, known.from, known.recipients)) {
        OnSendFailed(inFlight.string(), GetLastErrorMessage());
        return true;
    }
    known.read = true;
    // Remembered first: the sender may report before SendMessageAsync returns.
    RememberEnvelope(inFlight.string(), known);
    if (sender.SendMessageAsync(configuration_.get(), known.from, known.recipients, inFlight.string(), this,
                                std::move(text)))
        return true;
    TakeEnvelope(inFlight.string());
    return false;
}

void CDispatcher::RememberEnvelope(const std::string& file, const MessageEnvelope& envelope)
{
    std::lock_guard lock(envelopesMutex_);
    envelopes_[file] = envelope;
}

CDispatcher::MessageEnvelope CDispatcher::TakeEnvelope(const std::string& file)
{
    {
        std::lock_guard lock(envelopesMutex_);
        if (auto found = envelopes_.find(file); found != envelopes_.end()) {
            MessageEnvelope envelope = std::move(found->second);
            envelopes_.erase(found);
            return envelope;
        }
    }
    MessageEnvelope envelope;
    envelope.read = ReadSenderAndRecipients(file, envelope.from, envelope.recipients);
    return envelope;
}

bool CDispatcher::CheckDomainFilter(PosixFile& claim, const fs::path& file, const MessageEnvelope& envelope)
{
    if (!envelope.read)
        return true; // the send step reports the problem
    std::string refused = FindRefusedDomain(configuration_.get(), envelope.recipients);
    if (refused.empty())
        return true;
    claim.Close(); // the handlers read the file
    RememberEnvelope(file.string(), envelope);
    OnSendFailed(file.string(), FormatSenderText("This domain is not supported by this server: %s (%s)",
                                                 refused.c_str(), envelope.recipients.c_str()));
    return false;
}

void CDispatcher::ReportHeldMessage(const std::string& reason)
{
    // Logged once while the same reason holds messages back, not at every step.
    if (reason == lastHeldReason_)
        return;
    lastHeldReason_ = reason;
    LogSenderFormat(SenderLogError, "Messages of account \"%s\" stay queued: %s", accountId_.c_str(),
                    reason.c_str());
}

} // namespace SendDaemon
