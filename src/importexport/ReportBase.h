// The base of the reports of one list: the whole text is built in memory (a header, one row per
// record, a footer) and can be written to a file. Each report family has a text writer
// (semicolon-separated values) and an HTML writer (a table).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

class QWidget;

namespace ReportDaemon {

// Filled by the caller, only read by the report.
struct ReportOptions {
    // strftime conversions; the Reports page passes the locale's date and time.
    std::string timeFormat = "%x %X";
    // Subscriber report: 1 e-mail, 2 name, 3 last follow-up, 4 next follow-up, else by id.
    unsigned sortKey = 0;
};

class CReportBase {
public:
    virtual ~CReportBase() = default;

    virtual void Generate(std::string& text, const ReportOptions& options) = 0;
    // Generate, then replace the file with the text; CZqkException "Error saving file ...".
    void SaveToFile(const std::filesystem::path& path, const ReportOptions& options);
    // Shows the report in the web browser for the parent window; true when a viewer opened it.
    // Text writers show nothing.
    virtual bool Show(const ReportOptions& options, QWidget* parent);

    // A value holding a comma, semicolon, CR, LF or double quote has its double quotes doubled
    // and is enclosed in double quotes; an empty value becomes two double quotes.
    static std::string QuoteField(const std::string& value);
    // &, <, > and the double quote as entities.
    // "<html>" up to the table's heading row, which has one bold cell per heading.
    static std::string HtmlHeader(std::initializer_list<const char*> headings);
    static std::string HtmlRow(std::initializer_list<std::string> cells);
    static std::string HtmlFooter();
    static std::string TextRow(std::initializer_list<std::string> cells);

protected:
    // The body of Show for the HTML writers: no parent, a quit while preparing, or a viewer that
    // does not start gives false (the file is then removed).
    bool ShowAsHtml(const ReportOptions& options, QWidget* parent);
};

} // namespace ReportDaemon
