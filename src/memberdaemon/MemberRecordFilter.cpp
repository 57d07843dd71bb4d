/*
 * Builds the text of an SQL condition by filling each stored condition's comparison template in
 * the order the conditions were added.
 */
#include "memberdaemon/MemberRecordFilter.h"

#include <boost/format.hpp>

namespace MemberDaemon {

namespace {

std::string DoubleSingleQuotes(const std::string& value)
{
    std::string doubled;
    // A minimum only: each quote adds one character, so O'Brien grows from 7 to 8 as O''Brien.
    doubled.reserve(value.size());
    for (char character : value) {
        doubled += character;
        if (character == '\'')
            doubled += '\'';
    }
    return doubled;
}

} // namespace

void MemberRecordFilter::AddCondition(const MemberRecordFilterField& field,
                                      const ComparisonOperator& comparison,
                                      const std::string& value)
{
    conditions_.emplace_back(field, comparison, value);
}

std::string MemberRecordFilter::ToSql() const
{
    // SQLite takes 1 as true, so a filter without conditions selects every member.
    std::string sql = "1";
    for (const Condition& condition : conditions_) {
        // By default boost::format throws when given more arguments than its template names, so a
        // template has to reach %3%.
        boost::format conditionText(condition.get<1>().GetSqlTemplate());
        conditionText % condition.get<0>().GetColumnExpression() %
            DoubleSingleQuotes(condition.get<2>()) % "'";
        sql += " AND ";
        sql += conditionText.str();
    }
    return sql;
}

} // namespace MemberDaemon
