/*
 * Drives a report through the virtual Write of the derived writer and supplies the pieces such
 * writers build their output from. Generate and SaveToFile differ only in the output they pass,
 * and both discard a report for which Write returns false. ShowAsHtml goes through SaveToFile with
 * a fresh temporary path and then hands the file to the viewer. An HTML report needs HtmlHeader,
 * its rows and HtmlFooter in that order, since the footer closes the elements the header opened.
 */
#include "importexport/ReportBase.h"
#include "utility/html/HtmlEscape.h"

#include "importexport/ReportViewer.h"
#include "utility/files/FileOperations.h"
#include "utility/process/WaitProgress.h"
#include "utility/text/PrintableText.h"

namespace ReportDaemon {

namespace {

// Examples: a"b becomes "a""b", b;c becomes "b;c", and plain abc stays as it is.
void AppendQuotedField(std::string& out, std::string_view value)
{
    if (value.empty()) {
        out += "\"\"";
        return;
    }
    if (value.find_first_of(",;\r\n\"") == std::string_view::npos) {
        out += value;
        return;
    }
    out += '"';
    for (char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

void CReportBase::Generate(std::string& text, const ReportOptions& options)
{
    // The output only appends, so text from an earlier report has to go first.
    text.clear();
    StringReportOutput output(text);
    if (!Write(output, options))
        text.clear();
}

bool CReportBase::SaveToFile(const std::filesystem::path& path, const ReportOptions& options)
{
    bool written = false;
    // The ReportFile lives inside the closure, so it is opened, committed and destroyed on the
    // thread that runs the writing. The closure refers to locals of this call, so runWriting must
    // not return before it has ended.
    auto writing = [&] {
        ReportFile file(path);
        if (Write(file, options)) {
            file.Commit();
            written = true;
        }
    };
    if (options.runWriting)
        options.runWriting(writing);
    else
        writing();
    return written;
}

bool CReportBase::Show(const ReportOptions&, QWidget*)
{
    return false;
}

bool CReportBase::ShowAsHtml(const ReportOptions& options, QWidget* parent)
{
    if (!parent)
        return false;
    const std::filesystem::path file = NewShownReportPath();
    // Events are pumped only while a wait window is up; a true result from the pump means the
    // application is to quit, and nothing is written then.
    if (!(IsWaitProgressShown() && PumpWaitMessages())) {
        if (SaveToFile(file, options) && OpenReportFile(file, parent))
            return true;
    }
    // NewShownReportPath has already created the file, so it is removed even when nothing was
    // written to it.
    DeleteFileWithRetry(file);
    return false;
}

std::string CReportBase::HtmlHeader(std::initializer_list<const char*> headings)
{
    std::string text = "<html>\n\t<head>\n\t\t<title>Pursuivo Report</title>\n\t</head>\n\t<body>\n"
                       "\t\t<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\">\n\t\t\t<tr>";
    // Headings go in unescaped, unlike the cells of AppendHtmlRow, so they must be valid HTML
    // already.
    for (const char* heading : headings)
        text += std::string("<td><b>") + heading + "</b></td>";
    return text + "</tr>\n";
}

void CReportBase::AppendHtmlRow(std::string& out, std::initializer_list<std::string_view> cells)
{
    out += "\t\t\t<tr>";
    for (std::string_view cell : cells) {
        out += "<td>";
        if (HoldsDirectionCharacters(cell))
            AppendEscapedHtml(out, ShownWholeText(cell));
        else
            AppendEscapedHtml(out, cell);
        out += "</td>";
    }
    out += "</tr>\n";
}

std::string CReportBase::HtmlFooter()
{
    return "\t\t</table>\n\t</body>\n</html>\n";
}

void CReportBase::AppendTextRow(std::string& out, std::initializer_list<std::string_view> cells)
{
    bool first = true;
    // The cells a, empty and b;c give the line a;"";"b;c".
    for (std::string_view cell : cells) {
        if (!first)
            out += ';';
        first = false;
        AppendQuotedField(out, cell);
    }
    out += '\n';
}

} // namespace ReportDaemon
