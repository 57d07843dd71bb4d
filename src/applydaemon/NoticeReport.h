// The recogniser of notices written for people in one of the known layouts (NoticeLayouts.h), or
// in no known layout from a sender that is plainly a mail system: what the codes and phrases of
// its text say, and the recipients its lines name.
#pragma once

#include "applydaemon/BounceAnalysis.h"
#include "applydaemon/BounceEvidence.h"
#include "applydaemon/NoticeLayouts.h"

namespace ApplyDaemon {

// `layout` is nullptr for a notice of no known layout. False when the text says nothing of a
// failure or a delay.
bool ReadNoticeReport(const BounceEvidence& evidence, const NoticeLayout* layout,
                      BounceReport& report);

} // namespace ApplyDaemon
