// Where the follow-up run hands each due member: one sender per list and run, which collects
// the members into follow-up jobs and writes them when flushed.
#pragma once

#include "datalayer/CMessageInMem.h"
#include "memberdaemon/MemberRecord.h"

#include <string>

namespace FupDaemon {

class FupSender {
public:
    virtual ~FupSender() = default;

    // Adds the member as a recipient of the follow-up's message; nothing is written yet. False
    // when the member's address cannot receive it (blocked or empty): nothing was added.
    virtual bool Send(const std::string& followUpName, const DataLayer::CMessageInMem& message,
                      const MemberDaemon::MemberRecord& member) = 0;
    // Writes everything sent since the last flush.
    virtual void Flush() = 0;
    // Drops everything sent since the last flush, so that a later flush cannot write it.
    virtual void Discard() = 0;
};

} // namespace FupDaemon
