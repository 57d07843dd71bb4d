/*
 * Get compares the configuration's write count and the age of the last reading under one lock, so
 * concurrent callers wait for a single reading and then share it.
 */
#include "senddaemon/DispatchSettings.h"

#include "senddaemon/Configuration.h"
#include "senddaemon/ConfigurationKeys.h"

namespace SendDaemon {

DispatchSettings CDispatchSettings::Get(const CConfiguration& configuration)
{
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Taken before the reading, so a value written while the file is read is read again.
    const std::uint64_t writeCount = configuration.GetWriteCount();
    if (writeCountRead_ != writeCount || now - readAt_ >= kRecheckInterval) {
        values_.maxConnections = ReadCount(configuration, Keys::MaxConnections, kDefaultMaxConnections);
        values_.sendMethod = ReadText(configuration, Keys::SendMethod);
        values_.beingUnregistered = ReadPresence(configuration, Keys::BeingUnregistered);
        values_.saveSentMessages = ReadCount(configuration, Keys::SaveSentMessages, 0) > 0;
        writeCountRead_ = writeCount;
        readAt_ = now;
    }
    // Copied while the lock is still held, so the four values come from one reading.
    return values_;
}

void CDispatchSettings::Forget()
{
    std::lock_guard lock(mutex_);
    // An empty optional compares unequal to every write count, which forces the next reading
    // however recent readAt_ is.
    writeCountRead_.reset();
}

} // namespace SendDaemon
