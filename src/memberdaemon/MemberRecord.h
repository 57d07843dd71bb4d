// One subscriber of one list as a value: a row of the members table with its custom fields and
// follow-up state, and a flag that says whether anything was set since the record was made,
// loaded or stored. Every setter raises the flag, even when the value does not change; the
// members table clears it after reading or writing the record. No locks, no side effects beyond
// the record.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace MemberDaemon {

class MemberRecord {
public:
    // Active, empty texts, status 0, last reply and subscription at the clock's current time,
    // both follow-up times not set, no custom fields, not modified. The id is 0 until the members
    // table or a unit of work assigns one.
    MemberRecord();

    std::int32_t GetId() const { return id_; }
    void SetId(std::int32_t id);
    const std::string& GetOwnerId() const { return ownerId_; }
    void SetOwnerId(std::string ownerId);
    const std::string& GetEmail() const { return email_; }
    void SetEmail(std::string email);
    const std::string& GetFirstName() const { return firstName_; }
    void SetFirstName(std::string firstName);
    const std::string& GetLastName() const { return lastName_; }
    void SetLastName(std::string lastName);
    const std::string& GetMiddleName() const { return middleName_; }
    void SetMiddleName(std::string middleName);
    const std::string& GetNotes() const { return notes_; }
    void SetNotes(std::string notes);
    bool IsActive() const { return active_; }
    void SetActive(bool active);
    const std::string& GetCurrentFollowUpId() const { return currentFollowUpId_; }
    void SetCurrentFollowUpId(std::string followUpId);
    boost::posix_time::ptime GetLastReplyAt() const { return lastReplyAt_; }
    void SetLastReplyAt(const boost::posix_time::ptime& time);
    boost::posix_time::ptime GetSubscribedAt() const { return subscribedAt_; }
    void SetSubscribedAt(const boost::posix_time::ptime& time);
    boost::posix_time::ptime GetCurrentFollowUpAt() const { return currentFollowUpAt_; }
    void SetCurrentFollowUpAt(const boost::posix_time::ptime& time);
    std::int32_t GetCurrentFollowUpStatus() const { return currentFollowUpStatus_; }
    void SetCurrentFollowUpStatus(std::int32_t status);
    bool IsFollowUpStopped() const { return followUpStopped_; }
    void SetFollowUpStopped(bool stopped);
    const std::string& GetOptInHeaders() const { return optInHeaders_; }
    void SetOptInHeaders(std::string headers);
    const std::string& GetLastSentFollowUpId() const { return lastSentFollowUpId_; }
    void SetLastSentFollowUpId(std::string followUpId);
    boost::posix_time::ptime GetLastSentFollowUpAt() const { return lastSentFollowUpAt_; }
    void SetLastSentFollowUpAt(const boost::posix_time::ptime& time);

    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    // The identity (AddressIdentity) of the address for which the record was chosen, when it was
    // found by an address rather than by its id (an unsubscribe, a bounce, an import that
    // replaces a member): the members table then writes its row only where the row's own address
    // gives that identity when the write is made. Empty: chosen by its id. Not a value of the
    // member: setting it changes nothing stored.
    const std::string& GetChosenFor() const { return chosenFor_; }
    void SetChosenFor(std::string identity) { chosenFor_ = std::move(identity); }

    // Names are case-sensitive ("Phone" and "phone" are two fields) and carry no column prefix.
    // An unknown name gives "" and is not added.
    std::string GetCustomField(const std::string& name) const;
    void SetCustomField(const std::string& name, std::string value);
    // Every custom field by name, without a copy.
    const std::map<std::string, std::string>& GetCustomFieldMap() const { return customFields_; }
    // Every custom field, ascending byte-wise by name.
    std::vector<std::pair<std::string, std::string>> GetCustomFields() const;

    // Splits a display name into first, middle and last name ("Ann Marie van Dyke": Ann, Marie,
    // van Dyke; "Ann Lee": Ann, "", Lee) and sets all three.
    void SetFullName(const std::string& displayName);
    // First, middle and last name trimmed, blank ones left out, joined by one blank.
    std::string GetFullName() const;

    // True when the text, trimmed, is not empty and the untrimmed text occurs without regard to
    // case in the e-mail, a name, the notes, the opt-in headers or a custom-field value.
    bool Matches(const std::string& text) const;

private:
    std::int32_t id_ = 0;
    std::string ownerId_;
    std::string email_;
    std::string firstName_;
    std::string lastName_;
    std::string middleName_;
    std::string notes_;
    bool active_ = true;
    std::string currentFollowUpId_;
    boost::posix_time::ptime lastReplyAt_;
    boost::posix_time::ptime subscribedAt_;
    boost::posix_time::ptime currentFollowUpAt_;
    std::int32_t currentFollowUpStatus_ = 0;
    bool followUpStopped_ = false;
    std::string optInHeaders_;
    std::string lastSentFollowUpId_;
    boost::posix_time::ptime lastSentFollowUpAt_;
    std::map<std::string, std::string> customFields_;
    bool modified_ = false;
    std::string chosenFor_;
};

// For callers that keep an "inactive" flag, as the older list format did.
bool IsMemberInactive(const MemberRecord& record);
void SetMemberInactive(bool inactive, MemberRecord& record);

} // namespace MemberDaemon
