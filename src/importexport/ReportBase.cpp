#include "importexport/ReportBase.h"
#include "utility/html/HtmlEscape.h"

#include "importexport/ReportViewer.h"
#include "utility/files/FileOperations.h"
#include "utility/files/TextFile.h"
#include "utility/process/WaitProgress.h"

namespace ReportDaemon {

void CReportBase::SaveToFile(const std::filesystem::path& path, const ReportOptions& options)
{
    std::string text;
    Generate(text, options);
    SaveStringToFile(text, path);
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
    std::string text;
    if (!(IsWaitProgressShown() && PumpWaitMessages())) {
        Generate(text, options);
        SaveStringToFile(text, file);
        if (OpenReportFile(file, parent))
            return true;
    }
    DeleteFileWithRetry(file);
    return false;
}

std::string CReportBase::QuoteField(const std::string& value)
{
    if (value.empty())
        return "\"\"";
    if (value.find_first_of(",;\r\n\"") == std::string::npos)
        return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string CReportBase::HtmlHeader(std::initializer_list<const char*> headings)
{
    std::string text = "<html>\n\t<head>\n\t\t<title>Pursuivo Report</title>\n\t</head>\n\t<body>\n"
                       "\t\t<table border=\"0\" cellspacing=\"0\" cellpadding=\"5\">\n\t\t\t<tr>";
    for (const char* heading : headings)
        text += std::string("<td><b>") + heading + "</b></td>";
    return text + "</tr>\n";
}

std::string CReportBase::HtmlRow(std::initializer_list<std::string> cells)
{
    std::string text = "\t\t\t<tr>";
    for (const std::string& cell : cells)
        text += "<td>" + EscapeHtml(cell) + "</td>";
    return text + "</tr>\n";
}

std::string CReportBase::HtmlFooter()
{
    return "\t\t</table>\n\t</body>\n</html>\n";
}

std::string CReportBase::TextRow(std::initializer_list<std::string> cells)
{
    std::string text;
    for (const std::string& cell : cells) {
        if (!text.empty())
            text += ';';
        text += QuoteField(cell);
    }
    return text + '\n';
}

} // namespace ReportDaemon
