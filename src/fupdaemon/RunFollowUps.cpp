/*
 * Builds one run's dispatchers, senders and commit policy around a scheduler and reports whether a
 * stop was asked for.
 */
#include "fupdaemon/RunFollowUps.h"

#include "fupdaemon/FupFactories.h"
#include "fupdaemon/SimpleCommitPolicy.h"

#include "utility/log/Log.h"

#include <utility>

namespace FupDaemon {

bool RunFollowUps(const FupScheduler::StopTest& stop, TargetListInfoFactory& listInfos,
                  DataLayer::CMailingLists& lists, IMessenger& messenger,
                  DiscardMessengerWork discard)
{
    // The scheduler keeps references to these locals, so they are declared before it and destroyed
    // after it.
    ScheduleBasedFupDispatcherFactory dispatchers;
    MessengerBasedFupSenderFactory senders(messenger, std::move(discard));
    SimpleCommitPolicy commitPolicy(kFollowUpCommitLimit);
    FupScheduler scheduler(dispatchers, senders, listInfos, commitPolicy, lists);
    scheduler.ConnectFollowedUp([](const std::string& address, const std::string& followUpName) {
        WriteLog(LogLevel::Info, "Following up %s with \"%s\".\n", address.c_str(),
                 followUpName.c_str());
    });
    scheduler.Run(stop);
    // Not reached when Run raises a list's failure.
    return stop();
}

} // namespace FupDaemon
