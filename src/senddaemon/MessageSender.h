// SendDaemon::CMessageSender: the base of every sender kind. A sender delivers one message file at
// a time for one account on a worker thread of its own: the dispatcher hands it a message with
// SendMessageAsync and returns at once; the worker calls the kind's SendMessage and reports the
// result to the request's event sink (MessageSenderEvents.h).
//
// The dispatcher's thread and the worker share one command block (SendRequest) under the
// sender's mutex, which the worker holds while it runs a command, so posting a command waits for
// the command under way. The command value, the stop flag and the running state are atomic and
// may be read without the mutex. Times are taken from a monotonic clock.
//
// A sender must be stopped (StopThread) before it is destroyed, so that the worker never calls a
// virtual function of an object being torn down: MessageSenderPtr does that.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace SendDaemon {

class CConfiguration;
class CMessageSender;
class IMessageSender_SendMessageEvents;

enum SenderCommand : std::int32_t {
    CommandStarting = 0,   // thread created, not yet waiting
    CommandIdle = 1,       // waiting for a command
    CommandDeliver = 2,
    CommandStop = 3,
    CommandDisconnect = 4,
};

// The command block shared by the posting thread and the worker.
struct SendRequest {
    CConfiguration* configuration = nullptr; // the account's settings, not owned
    std::string from;                        // envelope sender
    std::string recipients;                  // envelope recipients
    std::string file;                        // the message file
    std::string fileText;                    // the file's whole text when the poster read it, else empty
    CMessageSender* owner = nullptr;
    IMessageSender_SendMessageEvents* eventSink = nullptr; // not owned, may be null
    std::atomic<std::int32_t> command{CommandIdle};
};

class CMessageSender {
public:
    // When the sender last delivered successfully.
    class LastDelivery {
    public:
        virtual ~LastDelivery() = default;
        virtual double ElapsedSeconds() const = 0;
    };
    // Never delivered: comes after every sender that has.
    class NoLastDelivery : public LastDelivery {
    public:
        double ElapsedSeconds() const override;
    };
    class ConcreteLastDelivery : public LastDelivery {
    public:
        explicit ConcreteLastDelivery(std::chrono::steady_clock::time_point when) : when_(when) {}
        double ElapsedSeconds() const override;

    private:
        std::chrono::steady_clock::time_point when_;
    };

    // With `startThread` the worker is started at once (every registered kind); a sender driven
    // directly on another sender's worker passes false.
    explicit CMessageSender(bool startThread);
    virtual ~CMessageSender();
    CMessageSender(const CMessageSender&) = delete;
    CMessageSender& operator=(const CMessageSender&) = delete;

    // Delivers on the calling thread (the worker); false with the reason as the thread's last
    // error.
    virtual bool SendMessage(CConfiguration& configuration, const std::string& from,
                             const std::string& recipients, const std::string& file) = 0;
    // Asks for the kept connection to be closed (after the delivery under way, if any).
    virtual bool RequestDisconnect() = 0;
    // The registry name of the kind.
    virtual std::string GetName() const = 0;
    // The worker is running a command.
    virtual bool IsBusy() const;
    // Sets the stop flag and posts the stop command: the worker ends after the command under way.
    virtual bool Cancel();
    virtual bool CanSend();
    virtual void ResetCancel();
    virtual void DoDisconnect();
    // The worker's delivery of the request (mutex held).
    virtual void Deliver();
    // Lines of the program log, through LogSenderMessage.
    virtual void LogInfo(const std::string& text);
    virtual void LogError(const std::string& text);
    virtual void LogWarning(const std::string& text);
    virtual void LogStatus(const std::string& text);
    virtual void LogDebug(const std::string& text);

    // Starts the delivery of the file on the worker (starting the worker when it is not running)
    // and returns at once. False with "A message is already being sent" while busy. `fileText`:
    // the file's whole text when the caller has read it already (a kind may use it instead of
    // reading the file again), else empty.
    bool SendMessageAsync(CConfiguration* configuration, const std::string& from,
                          const std::string& recipients, const std::string& file,
                          IMessageSender_SendMessageEvents* eventSink, std::string fileText = {});
    // Starts a new worker (stopping a running one first) and waits until it waits for commands.
    bool StartThread();
    // Posts the stop command and waits until the worker has ended.
    void StopThread();
    void PostCommand(SenderCommand command, const std::string& from, const std::string& recipients,
                     const std::string& file, IMessageSender_SendMessageEvents* eventSink,
                     CConfiguration* configuration, std::string fileText = {});
    bool IsThreadRunning() const { return running_; }
    // ElapsedSeconds of the last-delivery record.
    double GetLastDeliveryElapsedSeconds() const;

protected:
    // The stop flag, for kinds that watch it while they transfer.
    bool IsCancelRequested() const { return stopFlag_ != 0; }
    // During SendMessage: the file's whole text as the poster gave it (empty when it did not),
    // handed over once.
    std::string TakeFileText() { return std::move(request_.fileText); }

private:
    void ThreadProc();
    void RunCommand(std::int32_t command);
    void SetLastDelivery(std::unique_ptr<LastDelivery> record);
    static void CallSink(IMessageSender_SendMessageEvents* sink, void (IMessageSender_SendMessageEvents::*event)());

    mutable std::mutex lastDeliveryMutex_; // guards lastDelivery_
    std::unique_ptr<LastDelivery> lastDelivery_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    SendRequest request_;
    std::mutex mutex_; // guards request_ (but its command) and is held while a command runs
    std::condition_variable wakeUp_;
    std::atomic<std::int32_t> stopFlag_{0};
    // A stop was posted: the worker ends once the command it has been given has run, so that a
    // delivery posted just before is still made and reported.
    std::atomic<bool> stopPosted_{false};
    std::atomic<std::chrono::steady_clock::rep> requestStart_;
    const unsigned serial_; // identifies the sender in trace lines
};

// Stops the worker, then deletes the sender.
struct MessageSenderDeleter {
    void operator()(CMessageSender* sender) const;
};
using MessageSenderPtr = std::unique_ptr<CMessageSender, MessageSenderDeleter>;

} // namespace SendDaemon
