// Sender kinds for the tests, registered under their own names: one that delivers, one that
// fails, one that blocks until released (or cancelled) and one that throws. Every delivery is
// noted in a journal together with whether its file existed at that moment. A recording event
// sink collects what senders report.
#pragma once

#include "senddaemon/Configuration.h"
#include "senddaemon/MessageSender.h"
#include "senddaemon/MessageSenderEvents.h"
#include "senddaemon/MessageSenderRegistry.h"
#include "utility/runtime/LastError.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsenders {

inline constexpr const char* kSucceed = "TestSucceedSender";
inline constexpr const char* kFail = "TestFailSender";
inline constexpr const char* kBlock = "TestBlockSender";
inline constexpr const char* kThrow = "TestThrowSender";

struct Delivery {
    std::string sender;
    std::string from;
    std::string recipients;
    std::string file;
    bool fileExisted = false;
};

// What the senders did, and the gate the blocking sender waits at.
class Journal {
public:
    static Journal& Instance()
    {
        static Journal journal;
        return journal;
    }

    void Add(Delivery delivery)
    {
        std::lock_guard lock(mutex_);
        deliveries_.push_back(std::move(delivery));
        changed_.notify_all();
    }
    std::vector<Delivery> Deliveries()
    {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        deliveries_.clear();
        gateOpen_ = false;
    }
    // Waits until `count` deliveries have begun; false after the time-out.
    bool WaitForDeliveries(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return deliveries_.size() >= count; });
    }
    void OpenGate()
    {
        std::lock_guard lock(mutex_);
        gateOpen_ = true;
        changed_.notify_all();
    }
    // The blocking sender waits here; true when released, false when cancelled.
    template <typename Cancelled> bool WaitAtGate(Cancelled cancelled)
    {
        std::unique_lock lock(mutex_);
        while (!gateOpen_) {
            if (cancelled())
                return false;
            changed_.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    std::mutex mutex_; // guards the members below
    std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
    bool gateOpen_ = false;
};

enum class Behaviour { Succeed, Fail, Block, Throw };

class TestSender : public SendDaemon::CMessageSender {
public:
    TestSender(std::string name, Behaviour behaviour)
        : CMessageSender(true), name_(std::move(name)), behaviour_(behaviour)
    {
    }
    ~TestSender() override { StopThread(); }

    bool SendMessage(SendDaemon::CConfiguration&, const std::string& from,
                     const std::string& recipients, const std::string& file) override
    {
        Journal::Instance().Add({name_, from, recipients, file, std::filesystem::exists(file)});
        switch (behaviour_) {
        case Behaviour::Succeed:
            return true;
        case Behaviour::Fail:
            SetLastErrorText("550 mailbox unavailable");
            return false;
        case Behaviour::Block:
            if (Journal::Instance().WaitAtGate([this] { return IsCancelRequested(); }))
                return true;
            SetLastErrorText("Cancelled");
            return false;
        case Behaviour::Throw:
            throw std::runtime_error("the connection broke");
        }
        return false;
    }
    bool RequestDisconnect() override { return true; }
    std::string GetName() const override { return name_; }

private:
    std::string name_;
    Behaviour behaviour_;
};

// Polls the condition every millisecond; false when it did not come true within the time.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::seconds timeout = std::chrono::seconds(60))
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void RegisterTestSenders()
{
    auto add = [](const char* name, Behaviour behaviour) {
        auto& registry = SendDaemon::MessageSenderRegistry::Instance();
        if (!registry.IsRegistered(name))
            registry.Register(name, [name, behaviour] {
                return SendDaemon::MessageSenderPtr(new TestSender(name, behaviour));
            });
    };
    add(kSucceed, Behaviour::Succeed);
    add(kFail, Behaviour::Fail);
    add(kBlock, Behaviour::Block);
    add(kThrow, Behaviour::Throw);
}

// Collects sender events.
class RecordingSenderSink : public SendDaemon::IMessageSender_SendMessageEvents {
public:
    struct Event {
        std::string kind; // "complete", "error", "start", "exit"
        std::string file;
        std::string error;
    };

    void MessageSender_OnSendComplete(const std::string& file) override { Add({"complete", file, ""}); }
    void MessageSender_OnSendError(const std::string& file, const std::string& error) override
    {
        Add({"error", file, error});
    }
    void MessageSender_OnThreadStart() override { Add({"start", "", ""}); }
    void MessageSender_OnThreadExit() override { Add({"exit", "", ""}); }

    std::vector<Event> Events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::size_t Count(const std::string& kind)
    {
        std::lock_guard lock(mutex_);
        std::size_t count = 0;
        for (const Event& event : events_)
            count += event.kind == kind ? 1 : 0;
        return count;
    }
    bool WaitFor(const std::string& kind, std::size_t count)
    {
        return WaitUntil([&] { return Count(kind) >= count; });
    }

private:
    void Add(Event event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }

    std::mutex mutex_; // guards events_
    std::vector<Event> events_;
};

} // namespace testsenders
