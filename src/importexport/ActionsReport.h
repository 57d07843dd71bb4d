// The action report of a list: its action log (subscribe and unsubscribe requests, manual
// additions and removals, sent messages) through three filters, each exact or a regular
// expression searched for anywhere in the value.
#pragma once

#include "datalayer/ActionReportFilters.h"
#include "datalayer/CAction.h"
#include "importexport/ReportBase.h"

#include <cstdint>
#include <string>
#include <string_view>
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

    // The log is read a few thousand records at a time, each piece under one short hold of the
    // store, and formatted and written after it is released, so neither the engine threads nor
    // the window wait for the report, and memory stays the same for any size of log.
    bool Write(ReportOutput& output, const ReportOptions& options) override;

protected:
    struct Row {
        std::string_view email;
        std::string_view typeName;
        std::string_view time;
        std::string_view source;
    };

    virtual std::string FormatHeader() const = 0;
    virtual void FormatRow(std::string& out, const Row& row) const = 0;
    virtual std::string FormatFooter() const = 0;

private:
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
    void FormatRow(std::string& out, const Row& row) const override;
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
    void FormatRow(std::string& out, const Row& row) const override;
    std::string FormatFooter() const override { return HtmlFooter(); }
};

// A time_t as local time with strftime conversions.
std::string FormatLocalTime(std::int64_t time, const std::string& format);

} // namespace ReportDaemon
