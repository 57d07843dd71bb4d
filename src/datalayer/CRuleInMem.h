// A rule as a plain value: every column of its record, its word and address lists, its five
// messages and its parse fields. It is loaded from a rule record in one step, edited in memory,
// and written back whole or only its conditions or only its actions. CRulesInMem holds the live
// rules of one list in processing order, for the rules engine.
#pragma once

#include "datalayer/CAddressesInMem.h"
#include "datalayer/CMessageInMem.h"
#include "datalayer/CRule.h"
#include "datalayer/ParseFieldRule.h"
#include "datalayer/RuleColumns.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DataLayer {

class CRuleInMem {
public:
    // Named "Enter a rule name here", enabled, subject override "$(Original-Subject)", subject
    // prefix "[$(List-Name)]", bounce mask 2; everything else clear or empty.
    CRuleInMem();

    // Get<Field> and Set<Field> for every column of RuleColumns.h that has a field.
#define DATALAYER_RULE_FIELD_Counter(Name)
#define DATALAYER_RULE_FIELD_Unused(Name)
#define DATALAYER_RULE_FIELD_INT(Name, Type)                                                       \
    Type Get##Name() const                                                                         \
    {                                                                                              \
        return Name##_;                                                                            \
    }                                                                                              \
    void Set##Name(Type value)                                                                     \
    {                                                                                              \
        Name##_ = value;                                                                           \
    }
#define DATALAYER_RULE_FIELD_LowFlag(Name) DATALAYER_RULE_FIELD_INT(Name, int)
#define DATALAYER_RULE_FIELD_Flag(Name) DATALAYER_RULE_FIELD_INT(Name, int)
#define DATALAYER_RULE_FIELD_Number(Name) DATALAYER_RULE_FIELD_INT(Name, int)
#define DATALAYER_RULE_FIELD_Span(Name) DATALAYER_RULE_FIELD_INT(Name, std::int64_t)
#define DATALAYER_RULE_FIELD_Text(Name)                                                            \
    std::string Get##Name() const                                                                  \
    {                                                                                              \
        return Name##_;                                                                            \
    }                                                                                              \
    void Set##Name(const std::string& value)                                                       \
    {                                                                                              \
        Name##_ = value;                                                                           \
    }
#define DATALAYER_RULE_FIELD_Memo(Name) DATALAYER_RULE_FIELD_Text(Name)
#define DATALAYER_RULE_FIELD(Name, column, kind, size, version, defaultValue, part)                \
    DATALAYER_RULE_FIELD_##kind(Name)
    DATALAYER_RULE_COLUMNS(DATALAYER_RULE_FIELD)
#undef DATALAYER_RULE_FIELD
#undef DATALAYER_RULE_FIELD_Memo
#undef DATALAYER_RULE_FIELD_Text
#undef DATALAYER_RULE_FIELD_Span
#undef DATALAYER_RULE_FIELD_Number
#undef DATALAYER_RULE_FIELD_Flag
#undef DATALAYER_RULE_FIELD_LowFlag
#undef DATALAYER_RULE_FIELD_INT
#undef DATALAYER_RULE_FIELD_Unused
#undef DATALAYER_RULE_FIELD_Counter

    // The condition getters under the names the rules engine reads them by.
    int ShouldBeReplyToTrackedMessage() const
    {
        return ShouldBeReplyToTrackedMessage_;
    }
    int ShouldBeTracked() const
    {
        return ShouldBeTracked_;
    }
    int ShouldSenderBeBlocked() const
    {
        return ShouldSenderBeBlocked_;
    }
    int ShouldBeBounce() const
    {
        return ShouldBeBounce_;
    }

    // Lists, messages and parse fields, handed out for editing.
    std::vector<std::string>& GetSubjectWords()
    {
        return subjectWords_;
    }
    std::vector<std::string>& GetBodyWords()
    {
        return bodyWords_;
    }
    CAddressesInMem& GetFromAddresses()
    {
        return fromAddresses_;
    }
    CAddressesInMem& GetToAddresses()
    {
        return toAddresses_;
    }
    CAddressesInMem& GetForwardAddresses()
    {
        return forwardAddresses_;
    }
    CAddressesInMem& GetPredefinedMessageAddresses()
    {
        return predefinedMessageAddresses_;
    }
    CMessageInMem& GetReplyMessage()
    {
        return replyMessage_;
    }
    CMessageInMem& GetInvalidFormatReply()
    {
        return invalidFormatReply_;
    }
    CMessageInMem& GetFooterMessage()
    {
        return footerMessage_;
    }
    CMessageInMem& GetHeaderMessage()
    {
        return headerMessage_;
    }
    CMessageInMem& GetPredefinedMessage()
    {
        return predefinedMessage_;
    }
    std::vector<ParseFieldRule>& GetParseFields()
    {
        return parseFields_;
    }

    // Replaces the whole value by the record's columns and companions.
    void LoadFrom(const CRule& rule);
    // Writes the name and the enabled flag always, the condition part (columns, subject and body
    // words, From and To addresses, parse fields) and the action part (columns, forward and
    // predefined-message addresses, the five messages) as asked.
    void SaveTo(bool saveConditions, bool saveActions, CRule& rule);
    void Save(CRule& rule)
    {
        SaveTo(true, true, rule);
    }

private:
    void LoadColumns(const CRule& rule);
    void SaveColumns(bool saveConditions, bool saveActions, CRule& rule) const;
    void SaveActionCompanions(CRule& rule);
    void SaveConditionCompanions(CRule& rule);

#define DATALAYER_RULE_MEMBER_Counter(Name)
#define DATALAYER_RULE_MEMBER_Unused(Name)
#define DATALAYER_RULE_MEMBER_LowFlag(Name) int Name##_ = 0;
#define DATALAYER_RULE_MEMBER_Flag(Name) int Name##_ = 0;
#define DATALAYER_RULE_MEMBER_Number(Name) int Name##_ = 0;
#define DATALAYER_RULE_MEMBER_Span(Name) std::int64_t Name##_ = 0;
#define DATALAYER_RULE_MEMBER_Text(Name) std::string Name##_;
#define DATALAYER_RULE_MEMBER_Memo(Name) std::string Name##_;
#define DATALAYER_RULE_MEMBER(Name, column, kind, size, version, defaultValue, part)               \
    DATALAYER_RULE_MEMBER_##kind(Name)
    DATALAYER_RULE_COLUMNS(DATALAYER_RULE_MEMBER)
#undef DATALAYER_RULE_MEMBER
#undef DATALAYER_RULE_MEMBER_Memo
#undef DATALAYER_RULE_MEMBER_Text
#undef DATALAYER_RULE_MEMBER_Span
#undef DATALAYER_RULE_MEMBER_Number
#undef DATALAYER_RULE_MEMBER_Flag
#undef DATALAYER_RULE_MEMBER_LowFlag
#undef DATALAYER_RULE_MEMBER_Unused
#undef DATALAYER_RULE_MEMBER_Counter

    std::vector<std::string> subjectWords_;
    std::vector<std::string> bodyWords_;
    CAddressesInMem fromAddresses_;
    CAddressesInMem toAddresses_;
    CAddressesInMem forwardAddresses_;
    CAddressesInMem predefinedMessageAddresses_;
    CMessageInMem replyMessage_;
    CMessageInMem invalidFormatReply_;
    CMessageInMem footerMessage_;
    CMessageInMem headerMessage_;
    CMessageInMem predefinedMessage_;
    std::vector<ParseFieldRule> parseFields_;
};

class CRulesInMem {
public:
    explicit CRulesInMem(CRules rules);

    // Rebuilds the vector from the live records, in file order.
    void Load();

    std::size_t GetCount() const { return rules_.size(); }
    CRuleInMem& GetAt(std::size_t index) { return rules_[index]; }
    const CRuleInMem& GetAt(std::size_t index) const { return rules_[index]; }
    std::vector<CRuleInMem>& GetRules() { return rules_; }

private:
    CRules records_;
    std::vector<CRuleInMem> rules_;
};

} // namespace DataLayer
