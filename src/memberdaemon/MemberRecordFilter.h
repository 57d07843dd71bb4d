// A member filter: conditions (field, comparison, value) that a member must all meet. Broadcasts
// keep one with their target lists and send only to the members it selects; the members table
// turns it into the condition of its id query with ToSql.
//
// In Boost text archives a filter is its vector of conditions; a condition is the field, the
// operator and the value text, each type written as a class of version 0.
#pragma once

#include "memberdaemon/ComparisonOperator.h"
#include "memberdaemon/MemberRecordFilterField.h"

#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/tuple/tuple.hpp>
#include <boost/tuple/tuple_comparison.hpp>

#include <string>
#include <vector>

namespace MemberDaemon {

class MemberRecordFilter {
public:
    using Condition = boost::tuple<MemberRecordFilterField, ComparisonOperator, std::string>;

    // Appends a condition.
    void AddCondition(const MemberRecordFilterField& field, const ComparisonOperator& comparison,
                      const std::string& value);
    const std::vector<Condition>& GetConditions() const { return conditions_; }

    // "1", then " AND " and each condition: the operator's template filled with the field's
    // column expression, the value with every single quote doubled, and the quote character.
    std::string ToSql() const;

    bool operator==(const MemberRecordFilter& other) const = default;

    template <typename Archive> void serialize(Archive& archive, unsigned int /*version*/)
    {
        archive& conditions_;
    }

private:
    std::vector<Condition> conditions_;
};

} // namespace MemberDaemon

namespace boost::serialization {

template <typename Archive>
void serialize(Archive& archive, MemberDaemon::MemberRecordFilter::Condition& condition,
               unsigned int /*version*/)
{
    archive& condition.get<0>();
    archive& condition.get<1>();
    archive& condition.get<2>();
}

} // namespace boost::serialization
