#include "importexport/MemberReport.h"
#include "importexport/ReportProgress.h"

#include "datalayer/CMailingList.h"
#include "fupdaemon/FollowUpStatus.h"
#include "utility/time/TimeFormat.h"

#include <map>

namespace ReportDaemon {

namespace {

std::string TimeOrNone(const boost::posix_time::ptime& time, const std::string& format)
{
    return time.is_not_a_date_time() ? FupDaemon::NoneFollowUpText() : FormatTime(time, format);
}

} // namespace

CMemberReport::CMemberReport(const DataLayer::CMailingList& list)
    : members_(list.GetMembers()), schedule_(list.GetFollowUps())
{
}

std::string CMemberReport::SortKeyOf(const MemberDaemon::MemberRecord& member, unsigned key) const
{
    switch (key) {
    case 1: return member.GetEmail();
    case 2: return member.GetFullName();
    case 3: return schedule_.GetLastSentFollowUpName(member);
    default: return schedule_.GetNextFollowUpName(member);
    }
}

std::vector<std::int32_t> CMemberReport::GetOrderedIds(const ReportOptions& options)
{
    std::vector<std::int32_t> ids = members_.GetIds();
    if (options.sortKey < 1 || options.sortKey > 4)
        return ids;
    // std::string compares its chars as unsigned bytes; a multimap keeps equal keys in
    // insertion order, which is ascending id.
    std::multimap<std::string, std::int32_t> ordered;
    for (std::int32_t id : ids) {
        if (auto member = members_.Load(id))
            ordered.emplace(SortKeyOf(*member, options.sortKey), id);
    }
    ids.clear();
    for (const auto& [key, id] : ordered)
        ids.push_back(id);
    return ids;
}

CMemberReport::Columns CMemberReport::ColumnsOf(const MemberDaemon::MemberRecord& member,
                                                const ReportOptions& options) const
{
    return {member.GetEmail(),
            member.GetFullName(),
            schedule_.GetLastSentFollowUpName(member),
            TimeOrNone(member.GetLastSentFollowUpAt(), options.timeFormat),
            schedule_.GetNextFollowUpName(member),
            TimeOrNone(schedule_.GetDueTime(member), options.timeFormat)};
}

void CMemberReport::Generate(std::string& text, const ReportOptions& options)
{
    std::string result = FormatHeader();
    const std::vector<std::int32_t> ids = GetOrderedIds(options);
    ReportProgress progress(ids.size());
    for (std::int32_t id : ids) {
        if (auto member = members_.Load(id))
            result += FormatRow(ColumnsOf(*member, options));
        if (!progress.Advance()) {
            text.clear();
            return;
        }
    }
    text = result + FormatFooter();
}

std::string CMemberTextReport::FormatRow(const Columns& c) const
{
    return TextRow({c[0], c[1], c[2], c[3], c[4], c[5]});
}

std::string CMemberHtmlReport::FormatHeader() const
{
    return HtmlHeader({"Email", "Name", "Last Follow-up", "Date/Time", "Next Follow-up",
                       "Date/Time"});
}

std::string CMemberHtmlReport::FormatRow(const Columns& c) const
{
    return HtmlRow({c[0], c[1], c[2], c[3], c[4], c[5]});
}

} // namespace ReportDaemon
