// The date-time text of the inbox store: Boost's simple form, "2012-Sep-19 14:03:07" (English
// month abbreviation; a fraction after "." only when the value has one). Received times are
// stored in it, and a downloaded message without a UID gets the time of its arrival in it.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <string>

namespace ReceiveDaemon {

// "" for not-a-date-time.
std::string FormatSimpleTime(const boost::posix_time::ptime& time);

// Reads the simple form, and also the forms of ParseTime ("2012-09-19 14:03:07", ISO). A text
// that none of them reads gives not-a-date-time; never throws.
boost::posix_time::ptime ParseSimpleTime(const std::string& text);

} // namespace ReceiveDaemon
