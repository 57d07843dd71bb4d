// What a member filter condition compares: a data-field name as the user sees it (the member's
// merge-field name, "First-Name") and the column expression that goes into the SQL condition
// (a plain column of the members table, or the custom-field column in backticks).
//
// Fields exist only as GetAll and FromName make them, so the column expression always follows
// from the name. One read back from an archive is made again from its stored name.
#pragma once

#include "memberdaemon/MemberFilterError.h"

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>

#include <string>
#include <vector>

namespace MemberDaemon {

class MemberRecordFilterField {
public:
    // "First-Name".
    MemberRecordFilterField();

    // The seven standard fields (First-Name, Last-Name, Email, Notes, Subscribe-Date,
    // Subscribe-All-Headers, Active), then one field per custom-field name in the given order.
    static std::vector<MemberRecordFilterField> GetAll(const std::vector<std::string>& customNames);
    // The standard field of that name (compared with case), else the custom field of that name.
    static MemberRecordFilterField FromName(const std::string& dataFieldName);

    // The field of a stored name and column expression, checked as the archive reading below
    // checks it (for readers of stored forms of their own).
    static MemberRecordFilterField FromStored(const std::string& dataFieldName,
                                              const std::string& columnExpression);

    const std::string& GetDataFieldName() const { return dataFieldName_; }
    const std::string& GetColumnExpression() const { return columnExpression_; }

    bool operator==(const MemberRecordFilterField& other) const = default;

    // Written as the name and the column expression. Read: FromName of the stored name, when the
    // name is a standard field or a valid custom-field name and the stored expression is the one
    // that name gives; otherwise MemberFilterError.
    template <typename Archive> void save(Archive& archive, unsigned int /*version*/) const
    {
        archive << dataFieldName_ << columnExpression_;
    }
    template <typename Archive> void load(Archive& archive, unsigned int /*version*/)
    {
        std::string dataFieldName;
        std::string columnExpression;
        archive >> dataFieldName >> columnExpression;
        *this = FromStored(dataFieldName, columnExpression);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()

private:
    MemberRecordFilterField(std::string dataFieldName, std::string columnExpression);

    std::string dataFieldName_;
    std::string columnExpression_;
};

} // namespace MemberDaemon
