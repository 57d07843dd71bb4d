// Where a member stands with its current follow-up: the values of the members table's
// "current_fup_status" column. Stored as numbers, so the values never change.
#pragma once

#include <cstdint>
#include <string>

namespace FupDaemon {

enum class FollowUpStatus : std::int32_t {
    // Not started (a new member, or restarted): the next follow-up is the first, counted from
    // the subscription time.
    NotStarted = 0,
    // Handed to the messenger, send result not in yet: nothing further is dispatched.
    Queued = 1,
    // Sent: the next one is counted from the current follow-up time, the moment of sending.
    Sent = 2,
    // Sending failed: the sequence goes on with the next one, counted from the moment the
    // failed one was queued.
    Failed = 3,
    // The user chose the next follow-up by hand: the current key names the one before it.
    Repositioned = 4,
};

// "(none)": the answer for no follow-up, and the choice by which the user stops a member's
// follow-ups.
const std::string& NoneFollowUpText();

} // namespace FupDaemon
