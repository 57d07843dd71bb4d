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
// list can act on; the report is then left for the other recognisers. With `fieldsInText` (for a
// message already known to be shaped like a report) the fields may also stand in the text of a
// notice without such a part, as some servers write them.
bool ReadDeliveryStatusReport(const BounceEvidence& evidence, bool fieldsInText,
                              BounceReport& report);

} // namespace ApplyDaemon
