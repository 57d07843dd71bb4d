// Puts the process clock under the test's hand for the life of the object: it reads the time last
// set, until the test sets or advances it.
#pragma once

#include "utility/time/Clock.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <memory>
#include <mutex>

class ManualClock {
public:
    explicit ManualClock(boost::posix_time::ptime start) : now_(std::make_shared<Shared>())
    {
        now_->time = start;
        previous_ = Clock::Instance().SetFunction([now = now_] {
            std::lock_guard lock(now->mutex);
            return now->time;
        });
    }
    ~ManualClock() { Clock::Instance().SetFunction(previous_); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    void Set(boost::posix_time::ptime time)
    {
        std::lock_guard lock(now_->mutex);
        now_->time = time;
    }
    void Advance(boost::posix_time::time_duration by)
    {
        std::lock_guard lock(now_->mutex);
        now_->time += by;
    }

private:
    struct Shared {
        std::mutex mutex; // guards time
        boost::posix_time::ptime time;
    };
    std::shared_ptr<Shared> now_;
    Clock::Function previous_;
};
