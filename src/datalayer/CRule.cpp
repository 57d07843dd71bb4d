#include "datalayer/CRule.h"

#include "datalayer/CRuleInMem.h"
#include "memberdaemon/MemberRecord.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <mutex>
#include <string>

namespace DataLayer {

namespace {

constexpr int ruleColumnType_Counter = columnCounter;
constexpr int ruleColumnType_LowFlag = columnText;
constexpr int ruleColumnType_Flag = columnText;
constexpr int ruleColumnType_Number = columnText;
constexpr int ruleColumnType_Span = columnText;
constexpr int ruleColumnType_Text = columnText;
constexpr int ruleColumnType_Memo = columnMemo;
constexpr int ruleColumnType_Unused = columnText;
// The version from which the column keeps its characters in UTF-8: the forwarding's overrides,
// which a person types; names (the built-in sets' own), numbers and flags stay in bytes.
constexpr int WidenedVersion(int column)
{
    namespace typed = RuleColumn;
    for (RuleColumn::Place place : {typed::FromOverrideText, typed::ReplyToOverrideText,
                                    typed::ToOverrideText, typed::SubjectOverrideText,
                                    typed::ReturnPathText})
        if (column == place.number)
            return utf8TextTableVersion;
    return 0;
}

// The member mode a rule starts with: that of a freshly made active member.
int NewActiveMemberMode()
{
    MemberDaemon::MemberRecord member;
    member.SetActive(true);
    return IsMemberInactive(member) ? 1 : 0;
}

} // namespace

const ColumnDescriptor* CRule::GetColumnDescriptors()
{
#define DATALAYER_RULE_DESCRIPTOR(Name, column, kind, size, version, defaultValue, part)           \
    {ruleColumnType_##kind, size, version, defaultValue, WidenedVersion(column)},
    static const ColumnDescriptor columns[] = {
        DATALAYER_RULE_COLUMNS(DATALAYER_RULE_DESCRIPTOR){0, 0, 0, ""},
    };
#undef DATALAYER_RULE_DESCRIPTOR
    return columns;
}

unsigned CRule::GetId() const
{
    std::string text = GetField(1);
    unsigned id = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        id = id * 10 + static_cast<unsigned>(c - '0');
    }
    return id;
}

std::filesystem::path CRule::CompanionPath(const char* extension) const
{
    std::filesystem::path path = GetTable()->GetFilePath();
    path += "." + std::to_string(GetId()) + extension;
    return path;
}

CWords CRule::OpenSubjectWords() const
{
    return CWords(CompanionPath(".suw"), GetTable()->IsReadOnly(), GetTemplateStore());
}

CWords CRule::OpenBodyWords() const
{
    return CWords(CompanionPath(".bow"), GetTable()->IsReadOnly(), GetTemplateStore());
}

CAddresses CRule::OpenFromAddresses() const
{
    return CAddresses(CompanionPath(".fra"), GetTable()->IsReadOnly(), GetTemplateStore());
}

CAddresses CRule::OpenToAddresses() const
{
    return CAddresses(CompanionPath(".toa"), GetTable()->IsReadOnly(), GetTemplateStore());
}

CAddresses CRule::OpenForwardAddresses() const
{
    return CAddresses(CompanionPath(".foa"), GetTable()->IsReadOnly(), GetTemplateStore());
}

CAddresses CRule::OpenPredefinedMessageAddresses() const
{
    return CAddresses(CompanionPath(".sma"), GetTable()->IsReadOnly(), GetTemplateStore());
}

CParseFields CRule::OpenParseFields() const
{
    return CParseFields(CompanionPath(".rpf"), GetTable()->IsReadOnly(), GetTemplateStore());
}

CMessageTemplate CRule::OpenTemplate(const char* extension) const
{
    ITemplateStore* store = GetTemplateStore();
    if (!store)
        ThrowZqkException(InternalErrorText(), 0);
    std::string uri =
        GetTable()->GetFilePath().filename().string() + "." + std::to_string(GetId()) + extension;
    return CMessageTemplate(uri, GetTable()->IsReadOnly(), *store);
}

CMessageTemplate CRule::GetReplyTemplate() const
{
    return OpenTemplate(".rte");
}

CMessageTemplate CRule::GetInvalidFormatTemplate() const
{
    return OpenTemplate(".wfr");
}

CMessageTemplate CRule::GetFooterTemplate() const
{
    return OpenTemplate(".ftr");
}

CMessageTemplate CRule::GetHeaderTemplate() const
{
    return OpenTemplate(".hdr");
}

CMessageTemplate CRule::GetPredefinedMessageTemplate() const
{
    return OpenTemplate(".mts");
}

void CRule::Reset()
{
    std::lock_guard lock(GetMutex());
#define DATALAYER_RULE_CLEAR_Counter(Name)
#define DATALAYER_RULE_CLEAR_Unused(Name)
#define DATALAYER_RULE_CLEAR_LowFlag(Name) Set##Name(0);
#define DATALAYER_RULE_CLEAR_Flag(Name) Set##Name(0);
#define DATALAYER_RULE_CLEAR_Number(Name) Set##Name(0);
#define DATALAYER_RULE_CLEAR_Span(Name) Set##Name(0);
#define DATALAYER_RULE_CLEAR_Text(Name) Set##Name({});
#define DATALAYER_RULE_CLEAR_Memo(Name) Set##Name({});
#define DATALAYER_RULE_CLEAR(Name, column, kind, size, version, defaultValue, part)                \
    DATALAYER_RULE_CLEAR_##kind(Name)
    DATALAYER_RULE_COLUMNS(DATALAYER_RULE_CLEAR)
#undef DATALAYER_RULE_CLEAR
#undef DATALAYER_RULE_CLEAR_Memo
#undef DATALAYER_RULE_CLEAR_Text
#undef DATALAYER_RULE_CLEAR_Span
#undef DATALAYER_RULE_CLEAR_Number
#undef DATALAYER_RULE_CLEAR_Flag
#undef DATALAYER_RULE_CLEAR_LowFlag
#undef DATALAYER_RULE_CLEAR_Unused
#undef DATALAYER_RULE_CLEAR_Counter
    SetEnabled(1);
    SetMemberMode(NewActiveMemberMode());
    SetBounceClasses(2);
}

// The rule leaves service before it is taken apart. Its name goes first: a rule cut short in
// its deletion must not pass for the rule of that name, whose content the built-in rule sets take
// from the first live rule so named (a copy made before this deletion would lose to the emptied
// original). Then it is disabled, so that no message is matched against what is left of its
// conditions. The record is marked deleted last, so a kill -9 part-way leaves a nameless,
// disabled live rule with some of its lists and messages gone, which the user sees and deletes
// again (every step copes with a companion that is already gone); never a deleted rule whose
// side files outlive it and pass to a later rule of the same id.
void CRule::DeleteWithCompanions()
{
    std::lock_guard lock(GetMutex());
    SetName({});
    SetEnabled(0);
    OpenSubjectWords().RemoveAll();
    OpenBodyWords().RemoveAll();
    OpenToAddresses().RemoveAll();
    OpenFromAddresses().RemoveAll();
    OpenForwardAddresses().RemoveAll();
    GetReplyTemplate().Delete();
    GetInvalidFormatTemplate().Delete();
    GetFooterTemplate().Delete();
    GetHeaderTemplate().Delete();
    GetPredefinedMessageTemplate().Delete();
    OpenPredefinedMessageAddresses().RemoveAll();
    OpenParseFields().RemoveAll();
    CSSItem::Delete();
}

void CRule::UpgradeCompanionFiles()
{
    // Each table is upgraded as it opens and closed again as the temporary goes; one without
    // records leaves no file.
    std::lock_guard lock(GetMutex());
    OpenSubjectWords();
    OpenBodyWords();
    OpenToAddresses();
    OpenFromAddresses();
    OpenForwardAddresses();
    OpenPredefinedMessageAddresses();
    OpenParseFields();
}

// Writes in place, column by column and list by list: a kill -9 part-way leaves this rule partly
// the copy, partly what it was.
void CRule::CopyFrom(const CRule& source)
{
    CRuleInMem rule;
    rule.LoadFrom(source);
    rule.SaveTo(true, true, *this);
}

void CRules::DeleteRule(int index)
{
    GetAt(index).DeleteWithCompanions();
}

void CRules::DeleteAll(const Progress& progress)
{
    std::lock_guard lock(GetMutex());
    for (int index = 0; index < GetCount(); ++index) {
        CRule rule = GetAt(index);
        if (!rule.IsDeleted())
            rule.DeleteWithCompanions();
        if (progress)
            progress();
    }
    RemoveAll();
}

void CRules::CopyFrom(const CRules& other)
{
    std::lock_guard lock(GetMutex());
    DeleteAll({});
    CRules source(other);
    int count = source.GetCount();
    for (int index = 0; index < count; ++index) {
        CRule rule = source.GetAt(index);
        if (!rule.IsDeleted())
            GetAt(Append(true)).CopyFrom(rule);
    }
}

void CRules::UpgradeCompanionFiles()
{
    std::lock_guard lock(GetMutex());
    int count = GetCount();
    for (int index = 0; index < count; ++index) {
        CRule rule = GetAt(index);
        if (!rule.IsDeleted())
            rule.UpgradeCompanionFiles();
    }
}

} // namespace DataLayer
