// The comparisons a member filter offers ("equal to", "contains", "date after", ...), each with
// the SQL template that a filter condition fills: a Boost.Format string where %1% is the field's
// column expression, %2% the value with every single quote doubled and %3% the quote character.
//
// Operators exist only as this program defines them. One read back from an archive is looked up
// by its display name and takes this program's template, so no SQL text ever comes from storage.
#pragma once

#include "memberdaemon/MemberFilterError.h"

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>

#include <string>
#include <vector>

namespace MemberDaemon {

class ComparisonOperator {
public:
    // "equal to".
    ComparisonOperator();

    // The 16 operators in the order the user is offered them, "equal to" first.
    static std::vector<ComparisonOperator> GetAll();
    // The operator of that display name (compared with case). Any other name throws
    // CZqkException with the refused-arguments internal error.
    static ComparisonOperator FromName(const std::string& displayName);

    // The operator of a stored name and template, checked as the archive reading below checks
    // it (for readers of stored forms of their own).
    static ComparisonOperator FromStored(const std::string& displayName,
                                         const std::string& sqlTemplate);

    const std::string& GetDisplayName() const { return displayName_; }
    const std::string& GetSqlTemplate() const { return sqlTemplate_; }

    bool operator==(const ComparisonOperator& other) const = default;

    // Written as the display name and the template. Read: the operator of the stored name, when
    // the stored template is this program's or, for "year/month/day equal to", the older ">"
    // form; otherwise MemberFilterError.
    template <typename Archive> void save(Archive& archive, unsigned int /*version*/) const
    {
        archive << displayName_ << sqlTemplate_;
    }
    template <typename Archive> void load(Archive& archive, unsigned int /*version*/)
    {
        std::string displayName;
        std::string sqlTemplate;
        archive >> displayName >> sqlTemplate;
        *this = FromStored(displayName, sqlTemplate);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    ComparisonOperator(std::string displayName, std::string sqlTemplate);

    std::string displayName_;
    std::string sqlTemplate_;
};

} // namespace MemberDaemon
