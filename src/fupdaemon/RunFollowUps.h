// One follow-up run of the engine cycle: every active list's due members become recipients of
// their follow-up jobs through the messenger, written after every 1000 members of a list and at
// each list's end. Each dispatched member gets an INFO line "Following up <address> with
// "<follow-up>".".
#pragma once

#include "fupdaemon/FupScheduler.h"
#include "fupdaemon/MessengerBasedFupSender.h"
#include "fupdaemon/TargetListInfo.h"

#include "datalayer/CMailingList.h"
#include "deliverydaemon/FollowUpMessenger.h"

namespace FupDaemon {

// The number of dispatched members of a list after which the run writes.
inline constexpr int kFollowUpCommitLimit = 1000;

// True when the run ended because of a stop request, or one came by its end. A failing list is
// logged and skipped, and the first failure is raised after the last list (FupScheduler.h);
// `discard` drops the messenger's uncommitted work of a failing list.
bool RunFollowUps(const FupScheduler::StopTest& stop, TargetListInfoFactory& listInfos,
                  DataLayer::CMailingLists& lists, IMessenger& messenger,
                  DiscardMessengerWork discard);

} // namespace FupDaemon
