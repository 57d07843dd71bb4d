// The base of the reports of one list: a header, one row per record and a footer, written as a
// stream to an output (a string, or the export file), so that no report is held whole in memory.
// Each report family has a text writer (semicolon-separated values) and an HTML writer (a table).
#pragma once

#include "importexport/ReportOutput.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

class QWidget;

namespace ReportDaemon {

// Filled by the caller, only read by the report.
struct ReportOptions {
    // strftime conversions; the Reports page passes the locale's date and time.
    std::string timeFormat = "%x %X";
    // Subscriber report: 1 e-mail, 2 name, 3 last follow-up, 4 next follow-up, else by id.
    unsigned sortKey = 0;
    // Once true, the report stops at its next record (a caller that writes it on a worker).
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // Runs the writing of a file (SaveToFile, Show) and returns when it has ended, rethrowing its
    // failure; empty: on the calling thread. The Reports page runs it on a worker while its wait
    // window stays responsive.
    std::function<void(const std::function<void()>& writing)> runWriting;
};

class CReportBase {
public:
    virtual ~CReportBase() = default;

    // Writes the whole report; false when it was stopped (the output then holds a part).
    virtual bool Write(ReportOutput& output, const ReportOptions& options) = 0;
    // The whole report in memory; empty when it was stopped. For small reports and tests.
    void Generate(std::string& text, const ReportOptions& options);
    // Writes the report into the file through ReportFile: true when done; false when stopped,
    // and the file is then as it was. Failures raise CZqkException "Error saving file ...".
    bool SaveToFile(const std::filesystem::path& path, const ReportOptions& options);
    // Shows the report in the web browser for the parent window; true when a viewer opened it.
    // Text writers show nothing.
    virtual bool Show(const ReportOptions& options, QWidget* parent);

    // "<html>" up to the table's heading row, which has one bold cell per heading.
    static std::string HtmlHeader(std::initializer_list<const char*> headings);
    static std::string HtmlFooter();
    // One table row appended to `out`: each cell as a window shows it (ShownWholeText: the
    // browser turns no text around), with &, <, > and the double quote as entities.
    static void AppendHtmlRow(std::string& out, std::initializer_list<std::string_view> cells);
    // One line of fields separated by semicolons, appended to `out`: a value holding a comma,
    // semicolon, CR, LF or double quote has its double quotes doubled and is enclosed in double
    // quotes; an empty value becomes two double quotes.
    static void AppendTextRow(std::string& out, std::initializer_list<std::string_view> cells);

protected:
    // The body of Show for the HTML writers: no parent, a quit while preparing, a stopped report
    // or a viewer that does not start gives false (the file is then removed).
    bool ShowAsHtml(const ReportOptions& options, QWidget* parent);
};

} // namespace ReportDaemon
