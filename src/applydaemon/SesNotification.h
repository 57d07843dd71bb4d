// The recogniser of Amazon SES notifications: SES tells its senders of bounces, complaints and
// deliveries in a JSON document (sent by Amazon SNS as the body of a mail), either bare or as the
// escaped "Message" string of an SNS envelope. A bounce names its recipients in
// "bouncedRecipients", each with a status; its "bounceType" is "Permanent" or "Transient".
#pragma once

#include "applydaemon/BounceAnalysis.h"
#include "applydaemon/BounceEvidence.h"

namespace ApplyDaemon {

// False when the notification is no SES document. A complaint is an abuse report and a delivery
// a receipt: neither is a bounce.
bool ReadSesNotification(const BounceEvidence& evidence, BounceReport& report);

} // namespace ApplyDaemon
