// "Now" for the job store: the local time of the process clock, cut to whole seconds, the
// resolution in which the job store dates what it records.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace JobDaemon {

boost::posix_time::ptime NowToTheSecond();

} // namespace JobDaemon
