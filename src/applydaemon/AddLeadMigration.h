// Older versions subscribed in one step: "Add Lead Rule" itself carried the subscription's
// actions (welcome reply, forwarding and so on). The current rule set subscribes in two steps:
// "Add Lead Rule" subscribes and may ask for a confirmation, "Finalize Adding Lead" makes the
// member active and does what the old rule did. This moves an old rule's actions over.
#pragma once

#include "datalayer/CMailingList.h"

namespace ApplyDaemon {

// For a list whose rule set is in place with a "Finalize Adding Lead" that did not exist before:
// the old actions of "Add Lead Rule" go to "Finalize Adding Lead" (which then makes the member
// active and subscribes no one), and "Add Lead Rule" keeps its conditions and enabled flag and
// gets the subscription actions of a new one. False (the reason as the last error) when either
// rule is missing or the store fails.
bool MigrateAddLeadRule(DataLayer::CMailingList& list);

} // namespace ApplyDaemon
