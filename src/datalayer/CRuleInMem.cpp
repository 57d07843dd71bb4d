/*
 * Carries a whole rule between its stored record with companions and a plain value in memory.
 * Columns are moved by macros expanded over the column table, which pick a statement by column
 * kind on loading and by column part on saving; lists and messages pass through small helpers.
 * Both directions hold the rule's mutex from the first column to the last companion.
 * CRule::CopyFrom is a load followed by a save, so a copy carries just what both directions cover.
 */
#include "datalayer/CRuleInMem.h"

#include "datalayer/WholeArrayEdit.h"
#include "memberdaemon/MemberRecord.h"

#include <mutex>
#include <utility>

namespace DataLayer {

namespace {

// Column 1 of every live record, in order; nothing trimmed or dropped.
template <typename Array, typename List> void LoadList(Array array, List& list)
{
    list.clear();
    ForEachLiveRecord(array, [&list](const auto& record) { list.push_back(record.GetField(1)); });
}

// The table then holds exactly the list's entries, in order. Entries are rewritten in place
// rather than after emptying the table, so a crash part-way leaves old and new entries but never
// a list that lost all of them.
template <typename Array, typename List> void SaveList(Array array, const List& list)
{
    // Column 1 is also the one LoadList reads, so the two must change together.
    SaveRecordsInPlace(array, list,
                       [](auto& record, const std::string& entry) { record.SetField(1, entry); });
}

// Saves the message into the template that `open` gives.
template <typename Open> void SaveMessage(CMessageInMem& message, Open open)
{
    // The template is a local, released on return, so SaveActionCompanions has one message's
    // template open at a time.
    CMessageTemplate target = open();
    message.SaveTo(target);
}

} // namespace

// Fields not named here start at 0 or empty through their member initialisers. CRule::Reset also
// sets the enabled flag and bounce mask 2 but leaves the texts empty.
CRuleInMem::CRuleInMem()
    : Enabled_(1), Name_("Enter a rule name here"), SubjectOverrideText_("$(Original-Subject)"),
      SubjectPrefix_("[$(List-Name)]"), BounceClasses_(2)
{
    // The mode is computed as in NewActiveMemberMode of CRule.cpp; if the two part, a rule reset
    // on file and one made here start with different modes.
    MemberDaemon::MemberRecord member;
    member.SetActive(true);
    MemberMode_ = IsMemberInactive(member) ? 1 : 0;
}

void CRuleInMem::LoadFrom(const CRule& rule)
{
    std::lock_guard lock(rule.GetMutex());
    LoadColumns(rule);
    LoadList(rule.OpenSubjectWords(), subjectWords_);
    LoadList(rule.OpenBodyWords(), bodyWords_);
    LoadList(rule.OpenFromAddresses(), fromAddresses_);
    LoadList(rule.OpenToAddresses(), toAddresses_);
    LoadList(rule.OpenForwardAddresses(), forwardAddresses_);
    LoadList(rule.OpenPredefinedMessageAddresses(), predefinedMessageAddresses_);
    // Without a template store this throws, when the columns and the six lists are already
    // replaced but the messages and parse fields are still the previous ones.
    replyMessage_.LoadFrom(rule.GetReplyTemplate());
    invalidFormatReply_.LoadFrom(rule.GetInvalidFormatTemplate());
    footerMessage_.LoadFrom(rule.GetFooterTemplate());
    headerMessage_.LoadFrom(rule.GetHeaderTemplate());
    predefinedMessage_.LoadFrom(rule.GetPredefinedMessageTemplate());
    LoadParseFields(rule.OpenParseFields(), parseFields_);
}

void CRuleInMem::LoadColumns(const CRule& rule)
{
#define DATALAYER_RULE_LOAD_Counter(Name)
#define DATALAYER_RULE_LOAD_Unused(Name)
// A low flag is narrowed on loading: a stored 5 is not 1, so it loads as 0. A Flag column loads
// the 5 as it is, and the record's setter turns it into 1 on saving.
#define DATALAYER_RULE_LOAD_LowFlag(Name) Name##_ = rule.Is##Name() ? 1 : 0;
#define DATALAYER_RULE_LOAD_Flag(Name) Name##_ = rule.Get##Name();
#define DATALAYER_RULE_LOAD_Number(Name) Name##_ = rule.Get##Name();
#define DATALAYER_RULE_LOAD_Span(Name) Name##_ = rule.Get##Name();
#define DATALAYER_RULE_LOAD_Text(Name) Name##_ = rule.Get##Name();
#define DATALAYER_RULE_LOAD_Memo(Name) Name##_ = rule.Get##Name();
// The kind is pasted into a macro name, so a new kind in the column table needs its own line above
// or the expansion does not compile.
#define DATALAYER_RULE_LOAD(Name, column, kind, size, version, defaultValue, part)                 \
    DATALAYER_RULE_LOAD_##kind(Name)
    DATALAYER_RULE_COLUMNS(DATALAYER_RULE_LOAD)
#undef DATALAYER_RULE_LOAD
#undef DATALAYER_RULE_LOAD_Memo
#undef DATALAYER_RULE_LOAD_Text
#undef DATALAYER_RULE_LOAD_Span
#undef DATALAYER_RULE_LOAD_Number
#undef DATALAYER_RULE_LOAD_Flag
#undef DATALAYER_RULE_LOAD_LowFlag
#undef DATALAYER_RULE_LOAD_Unused
#undef DATALAYER_RULE_LOAD_Counter
}

// Each write goes to the record in place: a crash part-way leaves a rule whose columns are partly
// the new ones, its companions still the old ones.
void CRuleInMem::SaveTo(bool saveConditions, bool saveActions, CRule& rule)
{
    std::lock_guard lock(rule.GetMutex());
    SaveColumns(saveConditions, saveActions, rule);
    if (saveActions)
        SaveActionCompanions(rule);
    if (saveConditions)
        SaveConditionCompanions(rule);
}

void CRuleInMem::SaveColumns(bool saveConditions, bool saveActions, CRule& rule) const
{
// Columns of these two parts are not written, so the target record keeps its own values there,
// even in a full copy.
#define DATALAYER_RULE_SAVE_PART_Record(Name)
#define DATALAYER_RULE_SAVE_PART_None(Name)
#define DATALAYER_RULE_SAVE_PART_Always(Name) rule.Set##Name(Name##_);
#define DATALAYER_RULE_SAVE_PART_Action(Name)                                                      \
    if (saveActions)                                                                               \
        rule.Set##Name(Name##_);
#define DATALAYER_RULE_SAVE_PART_Condition(Name)                                                   \
    if (saveConditions)                                                                            \
        rule.Set##Name(Name##_);
#define DATALAYER_RULE_SAVE(Name, column, kind, size, version, defaultValue, part)                 \
    DATALAYER_RULE_SAVE_PART_##part(Name)
    DATALAYER_RULE_COLUMNS(DATALAYER_RULE_SAVE)
#undef DATALAYER_RULE_SAVE
#undef DATALAYER_RULE_SAVE_PART_Condition
#undef DATALAYER_RULE_SAVE_PART_Action
#undef DATALAYER_RULE_SAVE_PART_Always
#undef DATALAYER_RULE_SAVE_PART_None
#undef DATALAYER_RULE_SAVE_PART_Record
}

// Empty lists are saved too: clearing the forward addresses in memory clears their table.
void CRuleInMem::SaveActionCompanions(CRule& rule)
{
    SaveList(rule.OpenForwardAddresses(), forwardAddresses_);
    SaveList(rule.OpenPredefinedMessageAddresses(), predefinedMessageAddresses_);
    SaveMessage(replyMessage_, [&rule] { return rule.GetReplyTemplate(); });
    SaveMessage(invalidFormatReply_, [&rule] { return rule.GetInvalidFormatTemplate(); });
    SaveMessage(footerMessage_, [&rule] { return rule.GetFooterTemplate(); });
    SaveMessage(headerMessage_, [&rule] { return rule.GetHeaderTemplate(); });
    SaveMessage(predefinedMessage_, [&rule] { return rule.GetPredefinedMessageTemplate(); });
}

// Together with SaveActionCompanions this must cover each companion that LoadFrom reads; one left
// out of both would be lost in a copy.
void CRuleInMem::SaveConditionCompanions(CRule& rule)
{
    SaveList(rule.OpenSubjectWords(), subjectWords_);
    SaveList(rule.OpenBodyWords(), bodyWords_);
    SaveList(rule.OpenFromAddresses(), fromAddresses_);
    SaveList(rule.OpenToAddresses(), toAddresses_);
    SaveParseFields(rule.OpenParseFields(), parseFields_);
}

CRulesInMem::CRulesInMem(CRules rules) : records_(std::move(rules)) {}

// References obtained earlier from GetAt or GetRules into the elements are invalid after this
// call. Indexes count live rules only: with the second of three records deleted, the third becomes
// index 1.
void CRulesInMem::Load()
{
    rules_.clear();
    ForEachLiveRecord(records_, [this](const CRule& record) {
        CRuleInMem rule;
        rule.LoadFrom(record);
        rules_.push_back(std::move(rule));
    });
}

} // namespace DataLayer
