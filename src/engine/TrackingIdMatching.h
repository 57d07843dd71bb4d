// Finding tracking ids (TrackingIdAssignment.h) in the subjects of incoming mail: whether a
// message answers a message tracked for an address, carries the id of a message sent by an
// address, and to whom the tracked message went. The rules engine asks these; each works on a
// copy of a tracking ids collection, the engine registry's unless one is given.
#pragma once

#include "datalayer/CTrackingIds.h"

#include <string>
#include <string_view>
#include <vector>

// Appends every bracketed token of the text that is made of decimal digits once its blanks and
// tabs are removed ("[ 1 2 ]" gives "12", "[]" the empty token). Scanning resumes after each "[",
// so "[a [12]" gives "12". True when a token was added.
bool ParseTrackingIdTokens(std::string_view text, std::vector<std::string>& tokens);

// A token of the text is an id recorded for this recipient (any recorded id while the "Service"
// "IgnoreTrackingEmail" setting is not 0). Addresses compare without regard to letter case.
bool IsReplyToTrackedMessage(const std::string& address, std::string_view text);
bool IsReplyToTrackedMessage(const DataLayer::CTrackingIds& ids, const std::string& address,
                             std::string_view text);

// The same with the sender recorded for the id in place of the recipient.
bool IsTrackedMessage(const std::string& address, std::string_view text);
bool IsTrackedMessage(const DataLayer::CTrackingIds& ids, const std::string& address,
                      std::string_view text);

// The recipient recorded for the first token of the text that has one; "" when none has.
std::string LookupTrackingIdValue(std::string_view text);
std::string LookupTrackingIdValue(const DataLayer::CTrackingIds& ids, std::string_view text);
