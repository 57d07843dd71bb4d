// The names of the built-in rules of a list. Rules are found by name, compared byte for byte, so
// these texts are part of every stored rule file.
#pragma once

namespace ApplyDaemon {

// Both kinds of list.
inline constexpr char kIgnoreBlockedRule[] = "Ignore Blocked";
inline constexpr char kStopRule[] = "Stop";

// Mailing lists.
inline constexpr char kAddConfirmedLeadRule[] = "Add Confirmed Lead Rule";
inline constexpr char kLeadAlreadyAddedRule[] = "Lead Already Added Rule";
inline constexpr char kAddLeadRule[] = "Add Lead Rule";
inline constexpr char kRemoveOnlyMembersRule[] = "Remove Only Members Rule";
inline constexpr char kStop2Rule[] = "Stop 2";
inline constexpr char kLeadRemovalRule[] = "Lead Removal Rule";
inline constexpr char kFinalizeAddingLeadRule[] = "Finalize Adding Lead";

// Autoresponders.
inline constexpr char kReplyThrottleRule[] = "Reply Throttle";
inline constexpr char kIgnoreSubscribersRule[] = "Ignore Subscribers";
inline constexpr char kAutoReplyRule[] = "Auto-Reply Rule";

} // namespace ApplyDaemon
