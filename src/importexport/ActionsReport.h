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

    // The records are copied under the table lock (their texts packed in one buffer) and
    // formatted and written after it is released, so the engine threads are not held up by the
    // formatting nor by the disk.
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
    // A live record whose e-mail address and source hint follow each other in a shared buffer.
    struct Record {
        std::size_t textStart = 0;
        std::uint32_t emailSize = 0;
        std::uint32_t sourceSize = 0;
        std::int64_t time = 0;
        int type = 0;
    };
    struct LiveRecords {
        std::string texts;
        std::vector<Record> records;
    };

    LiveRecords CopyLiveRecords() const;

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
