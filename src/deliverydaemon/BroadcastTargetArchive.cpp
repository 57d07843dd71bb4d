#include "deliverydaemon/BroadcastTargetArchive.h"

#include "utility/text/TextArchive.h"

namespace DeliveryDaemon {

namespace {

// Every class of the target is at version 0; class information is written at a class's first
// occurrence: the target, the GUID vector, the filter, its condition vector, and with the first
// condition the condition tuple, the field and the comparison.
constexpr int kClassVersion = 0;

void WriteFilter(TextArchiveWriter& writer, const MemberDaemon::MemberRecordFilter& filter)
{
    const auto& conditions = filter.GetConditions();
    writer.ClassInformation(kClassVersion).Number(static_cast<long long>(conditions.size())).Number(0);
    bool first = true;
    for (const auto& condition : conditions) {
        if (first) // the condition tuple, then the field
            writer.ClassInformation(kClassVersion).ClassInformation(kClassVersion);
        writer.Text(condition.get<0>().GetDataFieldName())
            .Text(condition.get<0>().GetColumnExpression());
        if (first) // the comparison
            writer.ClassInformation(kClassVersion);
        writer.Text(condition.get<1>().GetDisplayName()).Text(condition.get<1>().GetSqlTemplate());
        writer.Text(condition.get<2>());
        first = false;
    }
}

MemberDaemon::MemberRecordFilter ReadFilter(TextArchiveReader& reader)
{
    MemberDaemon::MemberRecordFilter filter;
    reader.ClassInformation(kClassVersion);
    const std::uint64_t count = reader.Number();
    reader.Number(); // item version
    for (std::uint64_t index = 0; index < count; ++index) {
        const bool first = index == 0;
        if (first) { // the condition tuple, then the field
            reader.ClassInformation(kClassVersion);
            reader.ClassInformation(kClassVersion);
        }
        std::string fieldName = reader.Text();
        std::string column = reader.Text();
        if (first)
            reader.ClassInformation(kClassVersion);
        std::string comparisonName = reader.Text();
        std::string sqlTemplate = reader.Text();
        std::string value = reader.Text();
        filter.AddCondition(MemberDaemon::MemberRecordFilterField::FromStored(fieldName, column),
                            MemberDaemon::ComparisonOperator::FromStored(comparisonName, sqlTemplate),
                            value);
    }
    return filter;
}

} // namespace

std::string WriteBroadcastTargetArchive(const BroadcastTargetParts& parts)
{
    TextArchiveWriter writer(5);
    writer.ClassInformation(kClassVersion); // the target
    writer.ClassInformation(kClassVersion).Number(static_cast<long long>(parts.listGuids.size())).Number(0);
    for (const std::string& guid : parts.listGuids)
        writer.Text(guid);
    writer.ClassInformation(kClassVersion); // the filter
    WriteFilter(writer, parts.filter);
    return writer.Result();
}

BroadcastTargetParts ReadBroadcastTargetArchive(const std::string& text)
{
    TextArchiveReader reader(text);
    BroadcastTargetParts parts;
    reader.ClassInformation(kClassVersion);
    reader.ClassInformation(kClassVersion);
    const std::uint64_t count = reader.Number();
    reader.Number(); // item version
    // Each GUID takes at least two characters of the text, so a damaged count ends in an
    // archive error at the end of the text, never in a huge allocation.
    for (std::uint64_t index = 0; index < count; ++index)
        parts.listGuids.push_back(reader.Text());
    reader.ClassInformation(kClassVersion);
    parts.filter = ReadFilter(reader);
    reader.ExpectEnd();
    return parts;
}

} // namespace DeliveryDaemon
