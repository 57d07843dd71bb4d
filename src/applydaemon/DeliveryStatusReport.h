// The recogniser of delivery status notifications (RFC 3464): a report with a
// message/delivery-status part is judged by its per-recipient fields. Failed recipients decide;
// without them delayed ones; without those a positive notice (delivered, relayed, expanded) is a
// receipt. The status class decides permanence: 5.x.x is a permanent failure, 4.x.x a temporary
// one, whatever the report's prose adds.
#pragma once

#include "applydaemon/BounceAnalysis.h"
#include "applydaemon/BounceEvidence.h"

namespace ApplyDaemon {

// False when the message has no delivery status part, or none of its blocks says anything a
// list can act on; the report is then left for the other recognisers.
bool ReadDeliveryStatusReport(const BounceEvidence& evidence, BounceReport& report);

} // namespace ApplyDaemon
