// The process-wide source of "now" for everything that stamps or schedules (the members table,
// the broadcast scheduler and dispatcher). By default the local wall-clock time in whole
// seconds; a test puts a function of its own in place to make time stand still.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <functional>
#include <memory>
#include <mutex>

class Clock {
public:
    using Function = std::function<boost::posix_time::ptime()>;

    // Created on first use (safe against concurrent first calls), kept until exit.
    static Clock& Instance();

    boost::posix_time::ptime Now() const;

    // Puts `function` in place and returns the one it replaces. An empty function is refused
    // (std::invalid_argument): the clock is never left without one.
    Function SetFunction(Function function);

    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

private:
    Clock();

    mutable std::mutex functionMutex_; // guards function_
    std::shared_ptr<const Function> function_;
};
