/*
 * Keeps the one installed opener for the process behind a mutex and prepares the files it is
 * given. NewShownReportPath supplies the path, the caller writes the report there, and
 * OpenReportFile passes it to the opener.
 */
#include "importexport/ReportViewer.h"

#include "utility/files/TempFolder.h"
#include "utility/files/TempNames.h"
#include "utility/runtime/LastError.h"
#include "utility/text/AsciiCase.h"

#include <chrono>
#include <mutex>

namespace fs = std::filesystem;

namespace ReportDaemon {

namespace {

std::mutex openerMutex;
ReportOpener installedOpener;

void RemoveEarlierRunsReports(const fs::path& folder)
{
    // Set when this function is first called, not at program start; files last written before that
    // moment are removed.
    static const fs::file_time_type runStarted = fs::file_time_type::clock::now();
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.last_write_time(error) < runStarted)
            fs::remove(entry.path(), error);
}

} // namespace

void SetReportOpener(ReportOpener opener)
{
    std::lock_guard lock(openerMutex);
    installedOpener = std::move(opener);
}

bool OpenReportFile(const fs::path& file, QWidget* parent)
{
    ReportOpener opener;
    {
        // The opener is copied under the lock and called after its release, so a slow opener
        // blocks nobody and one that calls SetReportOpener does not deadlock.
        std::lock_guard lock(openerMutex);
        opener = installedOpener;
    }
    if (!opener) {
        SetLastErrorText("No program is set up to show reports.");
        return false;
    }
    if (opener(file, parent))
        return true;
    SetLastErrorText("The report \"" + file.string() + "\" could not be opened.");
    return false;
}

fs::path NewShownReportPath()
{
    const fs::path folder = GetTempFolder() / "Reports";
    static std::once_flag cleaned;
    // The clean-up ends before any new file is created, so it cannot remove one of this run. If
    // creating the folder throws, the flag stays unset and the next call tries again.
    std::call_once(cleaned, [&] {
        fs::create_directories(folder);
        RemoveEarlierRunsReports(folder);
    });
    return CreateTempFileName(folder, "html");
}

bool IsHtmlReportPath(const fs::path& path)
{
    const std::string extension = path.extension().string();
    return EqualsNoCaseAscii(extension, ".html") || EqualsNoCaseAscii(extension, ".htm");
}

} // namespace ReportDaemon
