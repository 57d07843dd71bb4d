// The subscriber report of a list: for each member the e-mail address, the name, the last
// follow-up sent with its time and the next follow-up due with its time, optionally sorted by one
// of the first four columns. Rows are read and written one at a time and SQLite sorts them, so the
// report's memory does not grow with the list.
#pragma once

#include "fupdaemon/FollowUpSchedule.h"
#include "importexport/ReportBase.h"
#include "memberdaemon/MemberRecordCollection.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DataLayer {
class CMailingList;
}

namespace ReportDaemon {

class CMemberReport : public CReportBase {
public:
    explicit CMemberReport(const DataLayer::CMailingList& list);

    // Sort keys 1 to 4 order the ids by that column's text byte by byte, equal texts by id;
    // any other key gives all ids ascending.
    std::vector<std::int32_t> GetOrderedIds(const ReportOptions& options);

    // Steps "Sorting" (sort keys 1 to 4) and "Generating", each with the number of members.
    bool Write(ReportOutput& output, const ReportOptions& options) override;

protected:
    using Columns = std::array<std::string, 6>;

    virtual std::string FormatHeader() const = 0;
    virtual void FormatRow(std::string& out, const Columns& columns) const = 0;
    virtual std::string FormatFooter() const = 0;

private:
    std::string SortKeyOf(const MemberDaemon::MemberRecord& member, unsigned key) const;
    Columns ColumnsOf(const MemberDaemon::MemberRecord& member, const ReportOptions& options) const;
    // The members in the options' order (`total` of them, for the sort's progress); `sorted` is
    // told when the sort has ended.
    bool ForEachOrdered(const ReportOptions& options, std::size_t total,
                        const std::function<void()>& sorted,
                        const std::function<bool(const MemberDaemon::MemberRecord&)>& visit);

    MemberDaemon::MemberRecordCollection members_;
    FupDaemon::FollowUpSchedule schedule_;
};

class CMemberTextReport : public CMemberReport {
public:
    using CMemberReport::CMemberReport;

protected:
    std::string FormatHeader() const override { return {}; }
    void FormatRow(std::string& out, const Columns& columns) const override;
    std::string FormatFooter() const override { return {}; }
};

class CMemberHtmlReport : public CMemberReport {
public:
    using CMemberReport::CMemberReport;
    bool Show(const ReportOptions& options, QWidget* parent) override
    {
        return ShowAsHtml(options, parent);
    }

protected:
    std::string FormatHeader() const override;
    void FormatRow(std::string& out, const Columns& columns) const override;
    std::string FormatFooter() const override { return HtmlFooter(); }
};

} // namespace ReportDaemon
