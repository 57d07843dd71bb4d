/*
 * Stores a member's values in memory and marks the record as modified whenever a setter runs.
 * Setters write the field first and then raise the one shared flag; code in the class that writes
 * a field directly leaves the change unmarked. The full-name methods work on the three name fields
 * through the name-part helpers, and the search reads the stored texts one by one. Nothing here
 * lowers the flag, which is left to callers of SetModified.
 */
#include "memberdaemon/MemberRecord.h"

#include "utility/time/Clock.h"
#include "utility/address/NameParts.h"
#include "utility/text/TextSearch.h"
#include "utility/text/TrimText.h"

namespace MemberDaemon {

namespace {

bool ContainsNoCase(const std::string& field, const std::string& text)
{
    // A match at the very start has position 0, so the test must be >= 0.
    return FindNoCase(field, text) >= 0;
}

} // namespace

MemberRecord::MemberRecord()
{
    // One reading of the clock serves both times, so they are exactly equal in a new record. The
    // fields are assigned directly because the setters would mark it as modified.
    boost::posix_time::ptime now = Clock::Instance().Now();
    lastReplyAt_ = now;
    subscribedAt_ = now;
}

void MemberRecord::SetId(std::int32_t id)
{
    id_ = id;
    modified_ = true;
}

void MemberRecord::SetOwnerId(std::string ownerId)
{
    ownerId_ = std::move(ownerId);
    modified_ = true;
}

void MemberRecord::SetEmail(std::string email)
{
    email_ = std::move(email);
    modified_ = true;
}

void MemberRecord::SetFirstName(std::string firstName)
{
    firstName_ = std::move(firstName);
    modified_ = true;
}

void MemberRecord::SetLastName(std::string lastName)
{
    lastName_ = std::move(lastName);
    modified_ = true;
}

void MemberRecord::SetMiddleName(std::string middleName)
{
    middleName_ = std::move(middleName);
    modified_ = true;
}

void MemberRecord::SetNotes(std::string notes)
{
    notes_ = std::move(notes);
    modified_ = true;
}

void MemberRecord::SetActive(bool active)
{
    active_ = active;
    modified_ = true;
}

void MemberRecord::SetCurrentFollowUpId(std::string followUpId)
{
    currentFollowUpId_ = std::move(followUpId);
    modified_ = true;
}

void MemberRecord::SetLastReplyAt(const boost::posix_time::ptime& time)
{
    lastReplyAt_ = time;
    modified_ = true;
}

void MemberRecord::SetSubscribedAt(const boost::posix_time::ptime& time)
{
    subscribedAt_ = time;
    modified_ = true;
}

void MemberRecord::SetCurrentFollowUpAt(const boost::posix_time::ptime& time)
{
    currentFollowUpAt_ = time;
    modified_ = true;
}

void MemberRecord::SetCurrentFollowUpStatus(std::int32_t status)
{
    currentFollowUpStatus_ = status;
    modified_ = true;
}

void MemberRecord::SetFollowUpStopped(bool stopped)
{
    followUpStopped_ = stopped;
    modified_ = true;
}

void MemberRecord::SetOptInHeaders(std::string headers)
{
    optInHeaders_ = std::move(headers);
    modified_ = true;
}

void MemberRecord::SetLastSentFollowUpId(std::string followUpId)
{
    lastSentFollowUpId_ = std::move(followUpId);
    modified_ = true;
}

void MemberRecord::SetLastSentFollowUpAt(const boost::posix_time::ptime& time)
{
    lastSentFollowUpAt_ = time;
    modified_ = true;
}

std::string MemberRecord::GetCustomField(const std::string& name) const
{
    // A lookup with operator[] would add the missing name, which a const map does not allow. An
    // absent field and one stored as "" look the same to the caller.
    auto field = customFields_.find(name);
    return field == customFields_.end() ? std::string() : field->second;
}

void MemberRecord::SetCustomField(const std::string& name, std::string value)
{
    // Replaces the value of a name already present, where a plain insert would keep the old one.
    customFields_.insert_or_assign(name, std::move(value));
    modified_ = true;
}

std::vector<std::pair<std::string, std::string>> MemberRecord::GetCustomFields() const
{
    return {customFields_.begin(), customFields_.end()};
}

void MemberRecord::SetFullName(const std::string& displayName)
{
    // All three parts are overwritten: "Ann Lee" set on a record with the middle name Marie leaves
    // the middle name empty.
    StringList words = SplitNameWords(displayName);
    SetFirstName(FirstNamePart(words));
    SetMiddleName(MiddleNamePart(words));
    SetLastName(LastNamePart(words));
}

std::string MemberRecord::GetFullName() const
{
    return JoinNameParts(MakeNameParts(firstName_, middleName_, lastName_));
}

bool MemberRecord::Matches(const std::string& text) const
{
    // Without this test a search for a single blank would match any text with a blank in it.
    if (TrimWhiteSpace(text).empty())
        return false;
    // Each field is searched by itself, so "Ann Lee" does not match a first name Ann with a last
    // name Lee.
    for (const std::string* field :
         {&email_, &firstName_, &lastName_, &middleName_, &notes_, &optInHeaders_}) {
        if (ContainsNoCase(*field, text))
            return true;
    }
    // Only the values are compared; a field's name never makes a member match.
    for (const auto& [name, value] : customFields_) {
        if (ContainsNoCase(value, text))
            return true;
    }
    return false;
}

bool IsMemberInactive(const MemberRecord& record)
{
    return !record.IsActive();
}

void SetMemberInactive(bool inactive, MemberRecord& record)
{
    record.SetActive(!inactive);
}

} // namespace MemberDaemon
