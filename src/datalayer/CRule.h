// One rule of a list: a record of the list's rule file ("N.RUL") with its companions, named after
// the rule file and the rule id: word and address lists and the parse fields in side tables
// ("N.RUL.<id>.suw" ...) beside the rule file, and five messages in the template store under URIs
// made from the rule file's name ("N.RUL.<id>.rte" ...). The operations here initialise, delete,
// copy and upgrade a rule together with all of its companions; the engine and the list pages
// read and edit rules through CRuleInMem.
#pragma once

#include "datalayer/CAddress.h"
#include "datalayer/CMessageTemplate.h"
#include "datalayer/CParseField.h"
#include "datalayer/CSSArray.h"
#include "datalayer/CSSItem.h"
#include "datalayer/CWord.h"
#include "datalayer/RuleColumns.h"

#include <cstdint>
#include <functional>
#include <string>

namespace DataLayer {

class CRule : public CSSItem {
public:
    using CSSItem::CSSItem;

    static const ColumnDescriptor* GetColumnDescriptors();

    // The id the table gave the record; names the companions.
    unsigned GetId() const;

    // One getter and setter per column of RuleColumns.h: Is<Field> for the flags of columns 2 to
    // 30 (true only for a stored 1), Get<Field> for the others (the stored number as is). Flag
    // setters store 1 or 0, number setters the number, Span setters the low 32 bits.
#define DATALAYER_RULE_ACCESSORS_Counter(Name, column)
#define DATALAYER_RULE_ACCESSORS_Unused(Name, column)
#define DATALAYER_RULE_ACCESSORS_LowFlag(Name, column)                                             \
    bool Is##Name() const                                                                          \
    {                                                                                              \
        return GetIntField(column) == 1;                                                           \
    }                                                                                              \
    void Set##Name(int value)                                                                      \
    {                                                                                              \
        SetIntField(column, value != 0 ? 1 : 0);                                                   \
    }
#define DATALAYER_RULE_ACCESSORS_Flag(Name, column)                                                \
    int Get##Name() const                                                                          \
    {                                                                                              \
        return GetIntField(column);                                                                \
    }                                                                                              \
    void Set##Name(int value)                                                                      \
    {                                                                                              \
        SetIntField(column, value != 0 ? 1 : 0);                                                   \
    }
#define DATALAYER_RULE_ACCESSORS_Number(Name, column)                                              \
    int Get##Name() const                                                                          \
    {                                                                                              \
        return GetIntField(column);                                                                \
    }                                                                                              \
    void Set##Name(int value)                                                                      \
    {                                                                                              \
        SetIntField(column, value);                                                                \
    }
#define DATALAYER_RULE_ACCESSORS_Span(Name, column)                                                \
    std::int64_t Get##Name() const                                                                 \
    {                                                                                              \
        return GetIntField(column);                                                                \
    }                                                                                              \
    void Set##Name(std::int64_t value)                                                             \
    {                                                                                              \
        SetIntField(column, static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));         \
    }
#define DATALAYER_RULE_ACCESSORS_Text(Name, column)                                                \
    std::string Get##Name() const                                                                  \
    {                                                                                              \
        return GetField(column);                                                                   \
    }                                                                                              \
    void Set##Name(const std::string& value)                                                       \
    {                                                                                              \
        SetField(column, value);                                                                   \
    }
#define DATALAYER_RULE_ACCESSORS_Memo DATALAYER_RULE_ACCESSORS_Text
#define DATALAYER_RULE_ACCESSORS(Name, column, kind, size, version, defaultValue, part)            \
    DATALAYER_RULE_ACCESSORS_##kind(Name, column)
    DATALAYER_RULE_COLUMNS(DATALAYER_RULE_ACCESSORS)
#undef DATALAYER_RULE_ACCESSORS
#undef DATALAYER_RULE_ACCESSORS_Memo
#undef DATALAYER_RULE_ACCESSORS_Text
#undef DATALAYER_RULE_ACCESSORS_Span
#undef DATALAYER_RULE_ACCESSORS_Number
#undef DATALAYER_RULE_ACCESSORS_Flag
#undef DATALAYER_RULE_ACCESSORS_LowFlag
#undef DATALAYER_RULE_ACCESSORS_Unused
#undef DATALAYER_RULE_ACCESSORS_Counter

    // Companion tables, opened (created when missing) with the rule file's read-only flag.
    // "Error opening file \"<path>\"" when one cannot be opened.
    CWords OpenSubjectWords() const;
    CWords OpenBodyWords() const;
    CAddresses OpenFromAddresses() const;
    CAddresses OpenToAddresses() const;
    CAddresses OpenForwardAddresses() const;
    CAddresses OpenPredefinedMessageAddresses() const;
    CParseFields OpenParseFields() const;

    // Message templates, read-only when the rule file is; the Internal error when the rule file
    // was opened without a template store.
    CMessageTemplate GetReplyTemplate() const;
    CMessageTemplate GetInvalidFormatTemplate() const;
    CMessageTemplate GetFooterTemplate() const;
    CMessageTemplate GetHeaderTemplate() const;
    CMessageTemplate GetPredefinedMessageTemplate() const;

    // A new rule: enabled, no name, no condition or action, member mode active, bounce mask 2,
    // all conditions needed, no minimum reply time.
    void Reset();
    // Clears the name and disables the rule, empties and removes every companion table, deletes
    // the five templates, then marks the record deleted.
    void DeleteWithCompanions();
    // Opens and closes every companion table, which brings an older one to the current layout.
    void UpgradeCompanionFiles();
    // Makes this rule a copy of the source: columns, lists, parse fields and messages, the
    // messages under this rule's own URIs.
    void CopyFrom(const CRule& source);

private:
    std::filesystem::path CompanionPath(const char* extension) const;
    CMessageTemplate OpenTemplate(const char* extension) const;
};

class CRules : public CSSArray<CRule> {
public:
    using Progress = std::function<void()>;

    using CSSArray<CRule>::CSSArray;

    void DeleteRule(int index);
    // Deletes every live rule with its companions, calls `progress` once per record (deleted
    // ones too), then empties the file.
    void DeleteAll(const Progress& progress);
    // Replaces these rules by copies of the other list's live rules, in order.
    void CopyFrom(const CRules& other);
    void UpgradeCompanionFiles();
};

} // namespace DataLayer
