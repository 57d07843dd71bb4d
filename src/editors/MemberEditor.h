// The presenter of one subscriber in the "Subscriber" sheet: a working copy of the member that
// the three pages edit, the validation of its e-mail address (valid, and not another member's of
// the same list), and the hand-over to the members presenter on Save. Nothing reaches the
// members presenter before Save; Cancel drops the working copy.
#pragma once

#include "editors/Editor.h"

#include "fupdaemon/FollowUpInfo.h"
#include "memberdaemon/MemberRecord.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MemberEditorView {
public:
    virtual ~MemberEditorView() = default;
    virtual void ShowFollowUpSection(bool) {}
    virtual void ShowEmail(const std::string&) {}
    virtual void ShowFirstName(const std::string&) {}
    virtual void ShowLastName(const std::string&) {}
    virtual void ShowMiddleName(const std::string&) {}
    virtual void ShowFullName(const std::string&) {}
    virtual void ShowNotes(const std::string&) {}
    virtual void ShowActive(bool) {}
    virtual void ShowFollowUpNames(const std::vector<std::string>& /*names*/,
                                   const std::string& /*noneText*/)
    {
    }
    virtual void ShowLastSentFollowUp(const std::string&) {}
    virtual void ShowLastSentAt(const boost::posix_time::ptime&) {}
    virtual void ShowNextFollowUp(const std::string&) {}
    virtual void ShowOptInHeaders(const std::string&) {}
    // Field name → value, for every field the list has.
    virtual void ShowCustomFields(const std::map<std::string, std::string>&) {}
    virtual void ShowSubscribedAt(const boost::posix_time::ptime&) {}
};

class MemberEditor : public Editor<MemberEditorView> {
public:
    using MemberPointer = std::shared_ptr<MemberDaemon::MemberRecord>;
    using IsEmailTaken = std::function<bool(const std::string&, const MemberPointer&)>;
    using GetCustomFieldNames = std::function<std::vector<std::string>()>;
    using Commit = std::function<void(MemberPointer&)>;

    // Where validation reports a problem; true goes on regardless. The base accepts everything.
    // `reason` says why the address is none (CheckEmailAddress), without a final period.
    class ValidationTarget {
    public:
        virtual ~ValidationTarget() = default;
        virtual bool OnInvalidEmail(const std::string& /*reason*/) { return true; }
        virtual bool OnDuplicateEmail() { return true; }
    };

    // EditorException "No subscriber record." for a null member.
    MemberEditor(IsEmailTaken isEmailTaken, GetCustomFieldNames getCustomFieldNames,
                 Commit commit, bool followUpSectionShown, FupDaemon::FollowUpInfo& followUps,
                 MemberPointer member);

    // Trimmed of white space at both ends.
    void SetEmail(const std::string& email);
    void SetFirstName(const std::string& name) { workingCopy_.SetFirstName(name); }
    void SetLastName(const std::string& name) { workingCopy_.SetLastName(name); }
    void SetMiddleName(const std::string& name) { workingCopy_.SetMiddleName(name); }
    void SetNotes(const std::string& notes) { workingCopy_.SetNotes(notes); }
    void SetActive(bool active) { workingCopy_.SetActive(active); }
    void SetCustomField(const std::string& name, const std::string& value)
    {
        workingCopy_.SetCustomField(name, value);
    }
    // The follow-up info's "Invalid follow-up name." for a name the list does not have.
    void SetNextFollowUp(const std::string& name);
    void StopFollowUps();

    void UpdateView(MemberEditorView& view);
    void UpdateViews();

    bool Validate(ValidationTarget& target) const;
    // Refuses every problem.
    bool Validate() const;
    // The working copy into the member, then the commit; EditorException "Validation failed."
    // when it does not validate.
    void Save();

    const MemberDaemon::MemberRecord& GetWorkingCopy() const { return workingCopy_; }

private:
    IsEmailTaken isEmailTaken_;
    GetCustomFieldNames getCustomFieldNames_;
    Commit commit_;
    bool followUpSectionShown_;
    FupDaemon::FollowUpInfo& followUps_;
    MemberPointer member_;
    MemberDaemon::MemberRecord workingCopy_;
};
