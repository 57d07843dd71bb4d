// A status sink that records every code posted to it, installed for the life of the object.
// It can end the main loop: a stop is requested when one of the given codes arrives.
#pragma once

#include "engine/RunFlags.h"
#include "engine/ServerStatus.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class StatusRecorder {
public:
    explicit StatusRecorder(std::set<int> stopOn = {})
        : sink_(std::make_shared<Sink>(std::move(stopOn)))
    {
        previous_ = SetServerStatusSink(sink_);
    }
    ~StatusRecorder() { SetServerStatusSink(previous_); }
    StatusRecorder(const StatusRecorder&) = delete;
    StatusRecorder& operator=(const StatusRecorder&) = delete;

    std::vector<int> Codes() const
    {
        std::lock_guard lock(sink_->mutex);
        return sink_->codes;
    }
    // Called with each code before it is recorded.
    void OnCode(std::function<void(int)> hook) { sink_->hook = std::move(hook); }
    // Waits until `code` was recorded `count` times; false when the bound ran out first (a hang).
    bool WaitFor(std::size_t count, int code, std::chrono::seconds bound = std::chrono::seconds(60)) const
    {
        std::unique_lock lock(sink_->mutex);
        return sink_->recorded.wait_for(lock, bound, [&] {
            return std::count(sink_->codes.begin(), sink_->codes.end(), code) >= static_cast<long>(count);
        });
    }

private:
    struct Sink : IServerStatusSink {
        explicit Sink(std::set<int> stop) : stopOn(std::move(stop)) {}
        void OnServerStatus(int code, int) override
        {
            if (hook)
                hook(code);
            if (stopOn.count(code) != 0)
                RequestStop();
            std::lock_guard lock(mutex);
            codes.push_back(code);
            recorded.notify_all();
        }
        std::set<int> stopOn;
        std::function<void(int)> hook;
        mutable std::mutex mutex; // guards codes
        std::condition_variable recorded;
        std::vector<int> codes;
    };
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<IServerStatusSink> previous_;
};
