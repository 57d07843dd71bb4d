// Fill the calling thread's merge variables from what a message is prepared with: the message
// itself (header, sender and recipient names, date, random numbers), the mailing list it belongs
// to (name, description, custom fields) and the member it goes to (custom fields, the headers the
// member subscribed with, the subscription date and time). The fillers add or overwrite, never
// clear: callers clear or load the thread's variables before each new message, so no value of an
// earlier recipient reaches the next.
//
// Values that come from mail or from subscribers (header fields, names taken from them, members'
// custom fields and opt-in headers) are inserted as they stand; placeholders in them are never
// expanded. The list's own values are expanded like the message text.
#pragma once

#include "datalayer/CMailingList.h"
#include "memberdaemon/MemberRecord.h"
#include "mime/Message.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <string>

void SetMessageVariables(const CMessage& message);
// "List-Name", "List-Usage" and "List-Description" (both the description), then every live
// custom field of the list in file order with its HTML flag, read under the store mutex.
void SetListVariables(const DataLayer::CMailingList& list);
// The member's custom fields; the "Opt-In-" and "Subscribe-" header variables of the stored
// opt-in headers; "Subscribe-Date" and "Subscribe-Time".
void SetSubscriptionVariables(const MemberDaemon::MemberRecord& member);

// The date of the time in the "Service" "PmDateFormat" setting, "%Y-%m-%d" when that is empty or
// cannot be used; "" for a time that is not set.
std::string FormatSubscriptionDate(const boost::posix_time::ptime& time);
// The time in the "Service" "PmTimeFormat" setting, "%Y-%m-%d %H:%M:%S" likewise.
std::string FormatSubscriptionTime(const boost::posix_time::ptime& time);
