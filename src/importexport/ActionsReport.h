// The action report of a list: its action log (subscribe and unsubscribe requests, manual
// additions and removals, sent messages) through three filters, each exact or a regular
// expression searched for anywhere in the value.
#pragma once

#include "datalayer/ActionReportFilters.h"
#include "datalayer/CAction.h"
#include "importexport/ReportBase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ReportDaemon {

struct ActionFilter {
    std::string text;
    bool regex = false;
};

class CActionsReport : public CReportBase, public DataLayer::IActionReportFilters {
public:
    // The log is copied; the caller's object is not kept.
    explicit CActionsReport(const DataLayer::CActions& log);

    void SetEmailFilter(const std::string& text, bool regex) override;
    void SetSourceFilter(const std::string& text, bool regex) override;
    void SetTypeFilter(const std::string& text, bool regex) override;

    // An empty filter matches everything; otherwise an exact byte match, or with `regex` a
    // Perl-syntax search. A bad expression raises CZqkException
    // "Invalid regular expression \"<filter>\": <reason>".
    static bool MatchesFilter(const std::string& value, const std::string& filter, bool regex);

    // The records are copied under the table lock and formatted after it is released, so the
    // engine threads are not held up by the formatting.
    void Generate(std::string& text, const ReportOptions& options) override;

protected:
    struct Row {
        std::string email;
        std::string typeName;
        std::string time;
        std::string source;
    };

    virtual std::string FormatHeader() const = 0;
    virtual std::string FormatRow(const Row& row) const = 0;
    virtual std::string FormatFooter() const = 0;

private:
    struct Record {
        std::string email;
        int type = 0;
        std::int64_t time = 0;
        std::string source;
    };

    std::vector<Record> CopyLiveRecords() const;

    DataLayer::CActions log_;
    ActionFilter email_;
    ActionFilter source_;
    ActionFilter type_;
};

class CActionsTextReport : public CActionsReport {
public:
    using CActionsReport::CActionsReport;

protected:
    std::string FormatHeader() const override { return {}; }
    std::string FormatRow(const Row& row) const override;
    std::string FormatFooter() const override { return {}; }
};

class CActionsHtmlReport : public CActionsReport {
public:
    using CActionsReport::CActionsReport;
    bool Show(const ReportOptions& options, QWidget* parent) override
    {
        return ShowAsHtml(options, parent);
    }

protected:
    std::string FormatHeader() const override;
    std::string FormatRow(const Row& row) const override;
    std::string FormatFooter() const override { return HtmlFooter(); }
};

// A time_t as local time with strftime conversions.
std::string FormatLocalTime(std::int64_t time, const std::string& format);

} // namespace ReportDaemon
