#include "receivedaemon/SimpleTimeText.h"

#include "utility/time/TimeFormat.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <exception>

namespace ReceiveDaemon {

std::string FormatSimpleTime(const boost::posix_time::ptime& time)
{
    if (time.is_not_a_date_time())
        return {};
    return boost::posix_time::to_simple_string(time);
}

boost::posix_time::ptime ParseSimpleTime(const std::string& text)
{
    // Boost's reader raises a different exception for each way a text can be wrong; any of them
    // only means that the text is in another form, or in none.
    try {
        if (text.find(' ') != std::string::npos)
            return boost::posix_time::time_from_string(text);
    } catch (const std::exception&) {
    }
    return ParseTime(text);
}

} // namespace ReceiveDaemon
