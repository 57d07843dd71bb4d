/*
 * Hands out the current time through a replaceable function held by a shared pointer.
 */
#include "utility/time/Clock.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <stdexcept>

Clock::Clock()
    : function_(std::make_shared<const Function>(
          [] { return boost::posix_time::second_clock::local_time(); }))
{
}

Clock& Clock::Instance()
{
    static Clock clock;
    return clock;
}

boost::posix_time::ptime Clock::Now() const
{
    // This copy keeps the function alive during the call, even if another thread replaces it
    // meanwhile.
    std::shared_ptr<const Function> function;
    {
        std::lock_guard lock(functionMutex_);
        function = function_;
    }
    return (*function)(); // outside the lock: the function may take its time
}

Clock::Function Clock::SetFunction(Function function)
{
    if (!function)
        throw std::invalid_argument("Clock::SetFunction: empty function");
    // Built before the lock is taken and swapped in last, so an exception on the way leaves the
    // current function in place.
    auto replacement = std::make_shared<const Function>(std::move(function));
    std::lock_guard lock(functionMutex_);
    Function previous = *function_;
    function_ = std::move(replacement);
    return previous;
}
