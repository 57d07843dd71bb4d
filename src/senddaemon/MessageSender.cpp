/*
 * Hands deliveries from a calling thread to one worker thread through the single command slot in
 * request_. SendMessageAsync checks that the slot is free and fills it with PostCommand;
 * ThreadProc wakes, runs Deliver or DoDisconnect through RunCommand and sets the slot back to
 * CommandIdle. The worker gives up mutex_ only while it waits and once it has left its loop, so no
 * other thread can post over a request being run. Results go to the request's event sink, not to
 * the caller. StopThread ends the worker through the same slot, and StartThread can then start a
 * new one.
 */
#include "senddaemon/MessageSender.h"

#include "senddaemon/Configuration.h"
#include "senddaemon/MessageSenderEvents.h"
#include "senddaemon/NullHost.h"
#include "senddaemon/SenderLog.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <limits>
#include <system_error>

namespace SendDaemon {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::atomic<unsigned> nextSerial{1};

double SecondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// How long a delivery to the null host pretends to take.
constexpr std::chrono::milliseconds kNullHostDelay{500};

} // namespace

double CMessageSender::NoLastDelivery::ElapsedSeconds() const
{
    return std::numeric_limits<double>::max();
}

double CMessageSender::ConcreteLastDelivery::ElapsedSeconds() const
{
    return SecondsSince(when_);
}

CMessageSender::CMessageSender(bool startThread)
    : lastDelivery_(std::make_unique<NoLastDelivery>()),
      requestStart_(SteadyClock::now().time_since_epoch().count()), serial_(nextSerial++)
{
    if (startThread)
        StartThread(); // a failure shows again at the first SendMessageAsync
}

CMessageSender::~CMessageSender()
{
    StopThread();
}

bool CMessageSender::IsBusy() const
{
    // CommandStarting and CommandStop count as busy too: StartThread waits on the first, and the
    // second refuses new work while the worker is ending.
    return running_ && request_.command != CommandIdle;
}

bool CMessageSender::Cancel()
{
    // Set before posting, because PostCommand waits for mutex_ until the command under way is
    // done; a kind that polls IsCancelRequested sees the flag meanwhile.
    stopFlag_ = 1;
    PostCommand(CommandStop, "", "", "", nullptr, nullptr);
    return true;
}

bool CMessageSender::CanSend()
{
    return true;
}

void CMessageSender::ResetCancel()
{
    stopFlag_ = 0;
}

void CMessageSender::DoDisconnect() {}

void CMessageSender::LogInfo(const std::string& text)
{
    LogSenderMessage(SenderLogInfo, text);
}

void CMessageSender::LogError(const std::string& text)
{
    LogSenderMessage(SenderLogError, text);
}

void CMessageSender::LogWarning(const std::string& text)
{
    LogSenderMessage(SenderLogWarning, text);
}

void CMessageSender::LogStatus(const std::string& text)
{
    LogSenderMessage(SenderLogStatus, text);
}

void CMessageSender::LogDebug(const std::string& text)
{
    LogSenderMessage(SenderLogDebug, text);
}

void CMessageSender::SetLastDelivery(std::unique_ptr<LastDelivery> record)
{
    std::lock_guard lock(lastDeliveryMutex_);
    lastDelivery_ = std::move(record);
}

double CMessageSender::GetLastDeliveryElapsedSeconds() const
{
    // The record has a mutex of its own, as mutex_ is held for a whole delivery and would make
    // this call wait that long.
    std::lock_guard lock(lastDeliveryMutex_);
    return lastDelivery_->ElapsedSeconds();
}

void CMessageSender::Deliver()
{
    bool delivered = false;
    // Drops what an earlier delivery left on this thread, so a SendMessage that fails without a
    // reason is reported as "Unknown error" and not with an old text.
    ClearLastErrorMessage();
    // Tested before the configuration, so a null host delivery succeeds without one.
    if (IsNullHostDelivery(request_.recipients)) {
        std::this_thread::sleep_for(kNullHostDelay);
        delivered = true;
    } else if (request_.configuration == nullptr) {
        SetLastErrorText(InvalidArgumentsText());
    } else {
        delivered = SendMessage(*request_.configuration, request_.from, request_.recipients,
                                request_.file);
    }
    if (IMessageSender_SendMessageEvents* sink = request_.eventSink) {
        if (delivered) {
            // Recorded before the event, so a handler that asks for the elapsed time already gets
            // this delivery.
            SetLastDelivery(std::make_unique<ConcreteLastDelivery>(SteadyClock::now()));
            sink->MessageSender_OnSendComplete(request_.file);
        } else {
            std::string error = GetLastErrorMessage();
            sink->MessageSender_OnSendError(request_.file, error.empty() ? "Unknown error" : error);
        }
    }
    auto started = SteadyClock::time_point(SteadyClock::duration(requestStart_.load()));
    LogDebug(FormatSenderText("Send time: %g\n", SecondsSince(started)));
}

// True means only that the request was posted. The configuration and the sink are kept as bare
// pointers and must live until the delivery has ended. The busy check comes first because
// PostCommand would otherwise block for the rest of a running delivery.
bool CMessageSender::SendMessageAsync(CConfiguration* configuration, const std::string& from,
                                      const std::string& recipients, const std::string& file,
                                      IMessageSender_SendMessageEvents* eventSink, std::string fileText)
{
    requestStart_ = SteadyClock::now().time_since_epoch().count();
    if (IsBusy()) {
        SetLastErrorText("A message is already being sent");
        return false;
    }
    if (!running_ && !StartThread())
        return false;
    if (!CanSend())
        return false;
    PostCommand(CommandDeliver, from, recipients, file, eventSink, configuration, std::move(fileText));
    return true;
}

void CMessageSender::PostCommand(SenderCommand command, const std::string& from,
                                 const std::string& recipients, const std::string& file,
                                 IMessageSender_SendMessageEvents* eventSink,
                                 CConfiguration* configuration, std::string fileText)
{
    std::lock_guard lock(mutex_); // waits while the worker runs a command
    if (command == CommandDisconnect && request_.command == CommandDeliver) {
        // A delivery given but not yet taken is kept: a kind that keeps its connection has noted
        // the request and closes the connection once the delivery is done.
        return;
    }
    if (command == CommandStop) {
        stopPosted_ = true;
        // A command given but not yet taken is kept; the worker stops after it.
        std::int32_t pending = request_.command;
        // For example, a stop that arrives before the worker has taken a CommandDeliver leaves
        // that command in place with stopPosted_ set: the worker wakes, delivers, sets
        // CommandIdle, and its loop condition then ends it.
        if (pending == CommandDeliver || pending == CommandDisconnect) {
            wakeUp_.notify_one();
            return;
        }
    }
    request_.from = from;
    request_.recipients = recipients;
    request_.file = file;
    request_.fileText = std::move(fileText);
    request_.eventSink = eventSink;
    request_.configuration = configuration;
    // From here IsBusy, which reads the command without the mutex, reports the sender as taken.
    request_.command = command;
    wakeUp_.notify_one();
}

bool CMessageSender::StartThread()
{
    if (running_)
        StopThread();
    // A worker that ended after Cancel has cleared running_ but was never joined, and assigning to
    // a joinable std::thread terminates the program.
    if (thread_.joinable())
        thread_.join();
    SetLastDelivery(std::make_unique<NoLastDelivery>());
    ResetCancel();
    {
        std::lock_guard lock(mutex_);
        request_.owner = this;
        request_.command = CommandStarting;
    }
    stopPosted_ = false;
    // Set before the thread exists: set afterwards, it could overwrite the false of a worker that
    // has already ended.
    running_ = true;
    try {
        thread_ = std::thread(&CMessageSender::ThreadProc, this);
    } catch (const std::system_error& error) {
        running_ = false;
        request_.command = CommandIdle;
        SetLastErrorMessageFromException(&error);
        return false;
    }
    // Ends when ThreadProc turns CommandStarting into CommandIdle, or when a stop posted meanwhile
    // makes the worker finish and clear running_.
    while (IsBusy()) // until the worker waits for commands
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void CMessageSender::StopThread()
{
    if (!thread_.joinable())
        return;
    PostCommand(CommandStop, "", "", "", nullptr, nullptr);
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach(); // asked from the worker itself: it ends when this call returns
        return;
    }
    thread_.join();
}

void CMessageSender::CallSink(IMessageSender_SendMessageEvents* sink,
                              void (IMessageSender_SendMessageEvents::*event)())
{
    // An exception leaving the thread function would terminate the program. The log functions are
    // called directly, not through the virtual LogError, since the start event can come while the
    // sender is still under construction.
    try {
        (sink->*event)();
    } catch (const std::exception& error) {
        LogSenderFormat(SenderLogError, "Unexpected error in sending thread: %s\n",
                        ExceptionErrorText(&error).c_str());
    } catch (...) {
        LogSenderMessage(SenderLogError, "Unexpected error in sending thread.\n");
    }
}

void CMessageSender::RunCommand(std::int32_t command)
{
    try {
        if (command == CommandDeliver)
            Deliver();
        else
            DoDisconnect();
    } catch (const std::exception& error) {
        LogError(FormatSenderText("Unexpected error in sending thread: %s\n",
                        ExceptionErrorText(&error).c_str()));
    } catch (...) {
        LogError("Unexpected error in sending thread.\n");
    }
}

void CMessageSender::ThreadProc()
{
    std::unique_lock lock(mutex_);
    // No virtual function is called before the first command: the sender may still be under
    // construction when its worker starts.
    IMessageSender_SendMessageEvents* threadSink = request_.eventSink; // of an earlier request
    stopFlag_ = 0;
    if (request_.command == CommandStarting)
        request_.command = CommandIdle; // a stop posted meanwhile is kept
    if (threadSink)
        CallSink(threadSink, &IMessageSender_SendMessageEvents::MessageSender_OnThreadStart);
    double idleSeconds = 0;
    while (stopFlag_ == 0 && !stopPosted_) {
        auto waitStart = SteadyClock::now();
        // The predicate looks at the command itself, so a notification sent before the wait is not
        // lost and a spurious wake-up is ignored. The mutex is free only during this wait.
        wakeUp_.wait(lock, [&] { return request_.command != CommandIdle; });
        idleSeconds += SecondsSince(waitStart);
        std::int32_t command = request_.command;
        if (command != CommandDeliver && command != CommandDisconnect)
            break;
        // The first sink met stays the thread's sink until the exit event, whatever sinks later
        // requests bring, so it must outlive the worker.
        if (threadSink == nullptr && request_.eventSink != nullptr) {
            threadSink = request_.eventSink;
            CallSink(threadSink, &IMessageSender_SendMessageEvents::MessageSender_OnThreadStart);
        }
        RunCommand(command);
        request_.fileText = std::string(); // not kept while idle
        // Until this line the sender is busy, also inside the sink's completion and error events,
        // so a handler cannot start the next delivery from there.
        request_.command = CommandIdle;
    }
    // The sender counts as busy until the worker is gone, so no delivery is handed to a worker
    // that will not take it.
    if (request_.command == CommandIdle)
        request_.command = CommandStop;
    // Released before the exit event, so a handler that needs the mutex does not block on its own
    // thread.
    lock.unlock();
    if (threadSink)
        CallSink(threadSink, &IMessageSender_SendMessageEvents::MessageSender_OnThreadExit);
    LogSenderFormat(SenderLogDebug, "Exiting (%u). Message sender idle time: %g\n", serial_,
                    idleSeconds);
    // Comes last: once it is false, SendMessageAsync may start a new worker.
    running_ = false;
}

void MessageSenderDeleter::operator()(CMessageSender* sender) const
{
    if (sender == nullptr)
        return;
    // Stopping in ~CMessageSender alone would be too late, as the derived part is destroyed before
    // that destructor runs.
    sender->StopThread();
    delete sender;
}

} // namespace SendDaemon
