/*
 * Records the start and end of a mail cycle in the log and the settings. Both ways of ending share
 * StoreCycleEnd and so leave the same settings; only the log line tells them apart.
 */
#include "engine/ProcessingLog.h"

#include "engine/VersionText.h"

#include "utility/log/Log.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/time/Clock.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <cstdint>

namespace {

// LastCompleted keeps the 32-bit number that older configurations hold.
void StoreCycleEnd()
{
    SetSettingInt(static_cast<std::int32_t>(CurrentEpochSeconds()),
                  Settings::Service::LastCompleted);
    SetSettingInt(0, Settings::Service::Status);
    SetSettingInt(0, Settings::Service::SendOnce);
}

} // namespace

std::time_t CurrentEpochSeconds()
{
    std::tm now = boost::posix_time::to_tm(Clock::Instance().Now());
    // The clock's fields are read as local time, and -1 lets mktime find out whether daylight
    // saving time applies; a fixed 0 would put summer times an hour off.
    now.tm_isdst = -1;
    return std::mktime(&now);
}

void LogProcessingStarted()
{
    WriteLog(LogLevel::Info, "Processing started (%s).\n", FormatVersionText().c_str());
    SetSettingInt(1, Settings::Service::Status);
}

void LogProcessingFinished()
{
    WriteLog(LogLevel::Info, "Processing finished.\n");
    StoreCycleEnd();
}

void LogProcessingFailed()
{
    WriteLog(LogLevel::Info, "Processing finished. One or more errors or user abort.\n");
    StoreCycleEnd();
}
