// Showing a report in the user's web browser: the HTML goes into a file of the program's
// temporary folder, which the desktop's URL handler opens. The files stay until the next run's
// first report removes them, so a browser that reads the file late still finds it.
#pragma once

#include <filesystem>
#include <functional>

class QWidget;

namespace ReportDaemon {

// Opens a file for the parent window; true when a viewer started. Installed by the program.
using ReportOpener = std::function<bool(const std::filesystem::path& file, QWidget* parent)>;
void SetReportOpener(ReportOpener opener);
// False with the reason as the last error when no opener is installed or it failed.
bool OpenReportFile(const std::filesystem::path& file, QWidget* parent);

// A new empty "<number>.html" in "Reports" of the temporary folder. The first call of a run
// removes the files that earlier runs left there.
std::filesystem::path NewShownReportPath();

// Whether a chosen export path asks for HTML: ".html" or ".htm" in any case.
bool IsHtmlReportPath(const std::filesystem::path& path);

} // namespace ReportDaemon
