/*
 * Copies a member's values between a MemberRecord and a MemberValues, field by field. Going out,
 * texts become views into the record, so the record must stay alive and unchanged while they are
 * used; coming back, each text is copied into a record that owns it. The id is not carried either
 * way, and a new field has to be added to both functions.
 */
#include "memberdaemon/MemberValues.h"

#include <string>

namespace MemberDaemon {

void ViewMemberRecord(const MemberRecord& record, MemberValues& values)
{
    values.ownerId = record.GetOwnerId();
    values.email = record.GetEmail();
    values.firstName = record.GetFirstName();
    values.middleName = record.GetMiddleName();
    values.lastName = record.GetLastName();
    values.notes = record.GetNotes();
    values.currentFollowUpId = record.GetCurrentFollowUpId();
    values.optInHeaders = record.GetOptInHeaders();
    values.lastSentFollowUpId = record.GetLastSentFollowUpId();
    values.lastReplyAt = record.GetLastReplyAt();
    values.subscribedAt = record.GetSubscribedAt();
    values.currentFollowUpAt = record.GetCurrentFollowUpAt();
    values.lastSentFollowUpAt = record.GetLastSentFollowUpAt();
    values.currentFollowUpStatus = record.GetCurrentFollowUpStatus();
    values.active = record.IsActive();
    values.followUpStopped = record.IsFollowUpStopped();
    values.modified = record.IsModified();
    // Clearing keeps the vector's capacity, so one MemberValues can serve many records with few
    // allocations. Without it the fields of the previous record would remain.
    values.customFields.clear();
    for (const auto& [name, value] : record.GetCustomFieldMap())
        values.customFields.emplace_back(name, value);
}

std::unique_ptr<MemberRecord> MakeMemberRecord(const MemberValues& values)
{
    auto record = std::make_unique<MemberRecord>();
    record->SetOwnerId(std::string(values.ownerId));
    record->SetEmail(std::string(values.email));
    record->SetFirstName(std::string(values.firstName));
    record->SetMiddleName(std::string(values.middleName));
    record->SetLastName(std::string(values.lastName));
    record->SetNotes(std::string(values.notes));
    record->SetCurrentFollowUpId(std::string(values.currentFollowUpId));
    record->SetOptInHeaders(std::string(values.optInHeaders));
    record->SetLastSentFollowUpId(std::string(values.lastSentFollowUpId));
    record->SetLastReplyAt(values.lastReplyAt);
    record->SetSubscribedAt(values.subscribedAt);
    record->SetCurrentFollowUpAt(values.currentFollowUpAt);
    record->SetLastSentFollowUpAt(values.lastSentFollowUpAt);
    record->SetCurrentFollowUpStatus(values.currentFollowUpStatus);
    record->SetActive(values.active);
    record->SetFollowUpStopped(values.followUpStopped);
    // The views are turned into strings of their own, so the record does not depend on the source
    // texts.
    for (const auto& [name, value] : values.customFields)
        record->SetCustomField(std::string(name), std::string(value));
    // Set after all other setters, so that the flag ends as the values give it, whatever the
    // setters do to it.
    record->SetModified(values.modified);
    return record;
}

} // namespace MemberDaemon
