// The parse fields of one rule: a side file of the rule ("N.RUL.<id>.rpf") with one record per
// ParseFieldRule, in order. The rule loads and saves them as a whole vector.
#pragma once

#include "datalayer/CSSArray.h"
#include "datalayer/CSSItem.h"
#include "datalayer/ParseFieldRule.h"

#include <string>
#include <vector>

namespace DataLayer {

class CParseField : public CSSItem {
public:
    using CSSItem::CSSItem;

    static const ColumnDescriptor* GetColumnDescriptors();
    // Characters of the target field's name, and of the expression, the format and the default.
    static constexpr int maxTargetLength = 64;
    static constexpr int maxPatternLength = 1024;

    // Columns 1, 3, 4 and 6 emptied; the two unused columns keep what they hold.
    void Reset();
    void Assign(const ParseFieldRule& rule);
    ParseFieldRule Fill() const;
};

class CParseFields : public CSSArray<CParseField> {
public:
    using CSSArray<CParseField>::CSSArray;
};

// The live records in file order.
void LoadParseFields(CParseFields fields, std::vector<ParseFieldRule>& rules);
// The file then holds exactly the rules, in order, and no deleted record.
void SaveParseFields(CParseFields fields, const std::vector<ParseFieldRule>& rules);

// The target field names, in order.
std::vector<std::string> GetParseFieldNames(const std::vector<ParseFieldRule>& rules);

// A rule that reads the value of the header line `headerName` without the blanks around it.
ParseFieldRule MakeHeaderParseFieldRule(const std::string& targetField,
                                        const std::string& headerName);

} // namespace DataLayer
