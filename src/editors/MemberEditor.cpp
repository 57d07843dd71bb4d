/*
 * Edits a subscriber through a working copy: the setters change the copy, UpdateView shows it, and
 * Save validates it, overwrites the shared member and then calls the commit function. Until that
 * assignment the member keeps its earlier values, which Validate needs to tell a new address from
 * the member's own. The setters notify no view, so a display that must follow them needs a call of
 * UpdateViews.
 */
#include "editors/MemberEditor.h"

#include "editors/EditorException.h"
#include "utility/address/AddressCheck.h"
#include "utility/text/UnicodeCase.h"
#include "utility/text/Utf8.h"

#include <boost/algorithm/string/trim.hpp>

namespace {

// Compared character by character without regard to case.
bool EqualIgnoringCase(const std::string& a, const std::string& b)
{
    // Decoded first because the two cases of a letter can differ in UTF-8 byte length, which would
    // spoil the size test below.
    const std::u32string left = Utf8ToUtf32(a);
    const std::u32string right = Utf8ToUtf32(b);
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (LowerCaseChar(left[i]) != LowerCaseChar(right[i]))
            return false;
    }
    return true;
}

// Turns each reported problem into a refusal, where the base target would let it pass.
class RejectingTarget : public MemberEditor::ValidationTarget {
public:
    bool OnInvalidEmail(const std::string&) override { return false; }
    bool OnDuplicateEmail() override { return false; }
};

} // namespace

MemberEditor::MemberEditor(IsEmailTaken isEmailTaken, GetCustomFieldNames getCustomFieldNames,
                           Commit commit, bool followUpSectionShown,
                           FupDaemon::FollowUpInfo& followUps, MemberPointer member)
    : isEmailTaken_(std::move(isEmailTaken)), getCustomFieldNames_(std::move(getCustomFieldNames)),
      commit_(std::move(commit)), followUpSectionShown_(followUpSectionShown),
      followUps_(followUps), member_(std::move(member))
{
    if (!member_)
        throw EditorException("No subscriber record.");
    workingCopy_ = *member_;
}

void MemberEditor::SetEmail(const std::string& email)
{
    workingCopy_.SetEmail(boost::algorithm::trim_copy(email));
}

void MemberEditor::SetNextFollowUp(const std::string& name)
{
    followUps_.SetNextFollowUp(name, workingCopy_);
}

void MemberEditor::StopFollowUps()
{
    // Takes the same path as a choice of the none entry by name, so both leave the working copy
    // alike.
    SetNextFollowUp(followUps_.NoneText());
}

void MemberEditor::UpdateView(MemberEditorView& view)
{
    view.ShowEmail(workingCopy_.GetEmail());
    view.ShowFirstName(workingCopy_.GetFirstName());
    view.ShowLastName(workingCopy_.GetLastName());
    view.ShowMiddleName(workingCopy_.GetMiddleName());
    view.ShowFullName(workingCopy_.GetFullName());
    view.ShowNotes(workingCopy_.GetNotes());
    view.ShowActive(workingCopy_.IsActive());
    view.ShowFollowUpSection(followUpSectionShown_);
    view.ShowFollowUpNames(followUps_.GetFollowUpNames(), followUps_.NoneText());
    view.ShowLastSentFollowUp(followUps_.GetLastSentFollowUpName(workingCopy_));
    view.ShowLastSentAt(followUps_.GetLastSentFollowUpAt(workingCopy_));
    // The stopped state is tested first, so a stopped member shows the none text whatever
    // follow-up would be next.
    view.ShowNextFollowUp(workingCopy_.IsFollowUpStopped()
                              ? followUps_.NoneText()
                              : followUps_.GetNextFollowUpName(workingCopy_));
    view.ShowOptInHeaders(workingCopy_.GetOptInHeaders());
    std::map<std::string, std::string> fields;
    for (const std::string& name : getCustomFieldNames_())
        fields[name] = workingCopy_.GetCustomField(name);
    view.ShowCustomFields(fields);
    view.ShowSubscribedAt(workingCopy_.GetSubscribedAt());
}

void MemberEditor::UpdateViews()
{
    ForEachView([this](MemberEditorView& view) { UpdateView(view); });
}

// An address whose letter case alone changed is the member's own: no duplicate test.
bool MemberEditor::Validate(ValidationTarget& target) const
{
    // A target that answers true lets the check go on to the duplicate test, so one call can
    // report both problems.
    if (const std::string refusal = CheckEmailAddress(workingCopy_.GetEmail());
        !refusal.empty() && !target.OnInvalidEmail(refusal))
        return false;
    if (!EqualIgnoringCase(workingCopy_.GetEmail(), member_->GetEmail()) &&
        isEmailTaken_(workingCopy_.GetEmail(), member_))
        return target.OnDuplicateEmail();
    return true;
}

bool MemberEditor::Validate() const
{
    RejectingTarget rejecting;
    return Validate(rejecting);
}

void MemberEditor::Save()
{
    if (!Validate())
        throw EditorException("Validation failed.");
    *member_ = workingCopy_;
    // The member already holds the new values here. The pointer goes by non-const reference, so
    // the callee may replace it, and later validation compares with the replacement.
    commit_(member_);
}
