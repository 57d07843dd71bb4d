/*
 * Writes the prefix and then the message's bytes into a freshly named file; when the folder or the
 * name cannot be made, it returns early and the caller is not told.
 */
#include "receivedaemon/ReceivedTraceCopy.h"

#include "utility/files/Folders.h"
#include "utility/files/TempNames.h"

#include <fstream>
#include <system_error>

namespace ReceiveDaemon::Implementation {

void CopyToTraceFolder(const std::filesystem::path& file, const std::filesystem::path& traceFolder,
                       const std::string& prefix)
{
    const std::filesystem::path folder = traceFolder / "Received";
    std::filesystem::path copy;
    if (!MakeDirEx(folder) || !CreateTempFileNameEx(folder, "eml", copy))
        return;
    {
        std::ifstream in(file, std::ios::binary);
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out << prefix << in.rdbuf();
    }
    // The block above has closed the copy by now; data flushed by a later close would replace the
    // time set here.
    std::error_code ignored;
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(file, ignored),
                                     ignored);
}

} // namespace ReceiveDaemon::Implementation
