// Stops the process-wide clock (utility/Clock.h) at a fixed time for the life of the object.
#pragma once

#include "utility/time/Clock.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace testsupport {

class FixedClock {
public:
    explicit FixedClock(boost::posix_time::ptime time)
        : previous_(Clock::Instance().SetFunction([time] { return time; }))
    {
    }
    ~FixedClock() { Clock::Instance().SetFunction(previous_); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

private:
    Clock::Function previous_;
};

} // namespace testsupport
