/*
 * Moves parsing rules between table records and plain ParseFieldRule values: Fill reads the four
 * used columns of a record, Assign writes them, and the load and save functions apply these to a
 * whole table. The last function builds a rule that picks a header's value out of text.
 */
#include "datalayer/CParseField.h"

#include "datalayer/WholeArrayEdit.h"

#include <mutex>

namespace DataLayer {

namespace {

// The numbers count the rows of GetColumnDescriptors from 1, and the gaps 2 and 5 are the carried
// columns; a row inserted or moved there shifts them.
enum Column : int {
    columnTarget = 1,
    columnRegex = 3,
    columnFormat = 4,
    columnDefault = 6,
};

} // namespace

const ColumnDescriptor* CParseField::GetColumnDescriptors()
{
    static const ColumnDescriptor columns[] = {
        {columnText, maxTargetLength, 1792, "", utf8TextTableVersion},  // target field
        {columnText, 1, 1792, ""},                                      // carried, read by nothing
        {columnText, maxPatternLength, 1792, "", utf8TextTableVersion}, // regular expression
        {columnText, maxPatternLength, 1792, "", utf8TextTableVersion}, // format
        {columnText, 1, 1792, ""},                                      // carried, read by nothing
        {columnText, maxPatternLength, 5376, "", utf8TextTableVersion}, // default value
        {0, 0, 0, ""},
    };
    return columns;
}

void CParseField::Reset()
{
    Assign(ParseFieldRule());
}

void CParseField::Assign(const ParseFieldRule& rule)
{
    // Held across all four writes, so that Fill, which takes the record's mutex too, cannot return
    // a mix of an old and a new rule.
    std::lock_guard lock(GetMutex());
    SetField(columnTarget, rule.targetField);
    SetField(columnRegex, rule.regex);
    SetField(columnFormat, rule.format);
    SetField(columnDefault, rule.defaultValue);
}

ParseFieldRule CParseField::Fill() const
{
    std::lock_guard lock(GetMutex());
    return {GetField(columnTarget), GetField(columnRegex), GetField(columnFormat),
            GetField(columnDefault)};
}

void LoadParseFields(CParseFields fields, std::vector<ParseFieldRule>& rules)
{
    rules.clear();
    ForEachLiveRecord(fields,
                      [&rules](const CParseField& record) { rules.push_back(record.Fill()); });
}

void SaveParseFields(CParseFields fields, const std::vector<ParseFieldRule>& rules)
{
    SaveRecordsInPlace(fields, rules, [](CParseField& record, const ParseFieldRule& rule) {
        record.Assign(rule);
    });
}

// Gives one name per rule in the same order, repeated and empty names included, so an index into
// the result is also an index into the rules.
std::vector<std::string> GetParseFieldNames(const std::vector<ParseFieldRule>& rules)
{
    std::vector<std::string> names;
    names.reserve(rules.size());
    for (const ParseFieldRule& rule : rules)
        names.push_back(rule.targetField);
    return names;
}

ParseFieldRule MakeHeaderParseFieldRule(const std::string& targetField,
                                        const std::string& headerName)
{
    std::string name;
    for (char c : headerName) {
        if (c == '-')
            name += '\\';
        name += c;
    }
    // "Reply-To" becomes ^Reply\-To:[[:blank:]]*(.*?)[[:blank:]]*$ here. The lazy group leaves
    // trailing blanks to the part after it, so "Reply-To:  bob  " yields "bob" through $1.
    return {targetField, "^" + name + ":[[:blank:]]*(.*?)[[:blank:]]*$", "$1", ""};
}

} // namespace DataLayer
