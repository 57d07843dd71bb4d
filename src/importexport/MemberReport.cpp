/*
 * Produces a report of a list's members as text or HTML rows. Write puts out the header, walks the
 * members through ForEachOrdered, formats each into a row and ends with the footer; GetOrderedIds
 * takes the same walk but gathers only the ids, so both follow the same order. The order comes
 * from MemberReportRows, which calls back into SortKeyOf for sorted reports. A callback that says
 * stop ends the walk, and Write then returns false without a footer.
 */
#include "importexport/MemberReport.h"
#include "importexport/MemberReportRows.h"
#include "importexport/ReportProgress.h"

#include "datalayer/CMailingList.h"
#include "fupdaemon/FollowUpStatus.h"
#include "utility/time/TimeFormat.h"

#include <optional>

namespace ReportDaemon {

namespace {

std::string TimeOrNone(const boost::posix_time::ptime& time, const std::string& format)
{
    return time.is_not_a_date_time() ? FupDaemon::NoneFollowUpText() : FormatTime(time, format);
}

bool IsSortedReport(const ReportOptions& options)
{
    return options.sortKey >= 1 && options.sortKey <= 4;
}

} // namespace

CMemberReport::CMemberReport(const DataLayer::CMailingList& list)
    : members_(list.GetMembers()), schedule_(list.GetFollowUps())
{
}

// Expects a key from 1 to 4, as IsSortedReport lets through; the default case therefore stands for
// 4. Key 4 is the next follow-up's name, which is the fifth column of a row, not the fourth.
std::string CMemberReport::SortKeyOf(const MemberDaemon::MemberRecord& member, unsigned key) const
{
    switch (key) {
    case 1: return member.GetEmail();
    case 2: return member.GetFullName();
    case 3: return schedule_.GetLastSentFollowUpName(member);
    default: return schedule_.GetNextFollowUpName(member);
    }
}

bool CMemberReport::ForEachOrdered(
    const ReportOptions& options, std::size_t total, const std::function<void()>& sorted,
    const std::function<bool(const MemberDaemon::MemberRecord&)>& visit)
{
    MemberReportRows rows(members_.GetMapper(), members_.GetOwnerId());
    if (!IsSortedReport(options)) {
        sorted();
        return rows.ById(visit);
    }
    std::optional<ReportProgress> sorting;
    sorting.emplace("Sorting", total, options.cancelled.get());
    // The first visit marks the end of the sort: SQLite needs the key of every row before it can
    // give out the first one, so the sorting progress is no longer used once it is reset. With no
    // members there is no visit, and `sorted` is not called.
    bool first = true;
    return rows.ByKey(
        [&](const MemberDaemon::MemberRecord& member) -> std::optional<std::string> {
            if (!sorting->Advance())
                return std::nullopt;
            return SortKeyOf(member, options.sortKey);
        },
        [&](const MemberDaemon::MemberRecord& member) {
            if (first) {
                first = false;
                sorting.reset();
                sorted();
            }
            return visit(member);
        });
}

std::vector<std::int32_t> CMemberReport::GetOrderedIds(const ReportOptions& options)
{
    std::vector<std::int32_t> ids;
    // The count only serves the sort's progress.
    const auto total =
        IsSortedReport(options) ? static_cast<std::size_t>(members_.Count()) : std::size_t{0};
    ForEachOrdered(options, total, [] {}, [&](const MemberDaemon::MemberRecord& member) {
        ids.push_back(member.GetId());
        return true;
    });
    return ids;
}

CMemberReport::Columns CMemberReport::ColumnsOf(const MemberDaemon::MemberRecord& member,
                                                const ReportOptions& options) const
{
    // FormatRow and the HTML header rely on this order by position.
    return {member.GetEmail(),
            member.GetFullName(),
            schedule_.GetLastSentFollowUpName(member),
            TimeOrNone(member.GetLastSentFollowUpAt(), options.timeFormat),
            schedule_.GetNextFollowUpName(member),
            TimeOrNone(schedule_.GetDueTime(member), options.timeFormat)};
}

bool CMemberReport::Write(ReportOutput& output, const ReportOptions& options)
{
    output.Write(FormatHeader());
    // Stays empty until the walk announces that sorting is over, so the two progress steps do not
    // overlap; the row callback may use it because `sorted` runs before the first row.
    std::optional<ReportProgress> generating;
    const std::size_t total = static_cast<std::size_t>(members_.Count());
    std::string row;
    const bool done = ForEachOrdered(
        options, total,
        [&] { generating.emplace("Generating", total, options.cancelled.get()); },
        [&](const MemberDaemon::MemberRecord& member) {
            row.clear();
            FormatRow(row, ColumnsOf(member, options));
            output.Write(row);
            return generating->Advance();
        });
    if (!done)
        return false;
    output.Write(FormatFooter());
    return true;
}

void CMemberTextReport::FormatRow(std::string& out, const Columns& c) const
{
    AppendTextRow(out, {c[0], c[1], c[2], c[3], c[4], c[5]});
}

std::string CMemberHtmlReport::FormatHeader() const
{
    return HtmlHeader({"Email", "Name", "Last Follow-up", "Date/Time", "Next Follow-up",
                       "Date/Time"});
}

void CMemberHtmlReport::FormatRow(std::string& out, const Columns& c) const
{
    AppendHtmlRow(out, {c[0], c[1], c[2], c[3], c[4], c[5]});
}

} // namespace ReportDaemon
