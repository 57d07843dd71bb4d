#include "importexport/ReportOutput.h"

#include "utility/files/ReplaceFile.h"
#include "utility/runtime/ZqkException.h"

#include <cstring>

namespace ReportDaemon {

namespace {

constexpr std::size_t kReportFileBuffer = 1 << 20;

} // namespace

// An existing target keeps its permission bits; a new one gets the usual ones of a document.
ReportFile::ReportFile(const std::filesystem::path& path) : target_(path), file_(path)
{
    RemoveStaleTemporaries(target_);
    if (int error = file_.Open(0666, ExistingFileMode(file_.Target())))
        Fail(error);
    buffer_.reserve(kReportFileBuffer + 4096);
}

void ReportFile::Write(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t lineFeed = text.find('\n');
        const std::size_t length = lineFeed == std::string_view::npos ? text.size() : lineFeed;
        buffer_.append(text.data(), length);
        if (lineFeed == std::string_view::npos)
            break;
        buffer_ += "\r\n";
        text.remove_prefix(length + 1);
    }
    if (buffer_.size() >= kReportFileBuffer)
        Flush();
}

void ReportFile::Flush()
{
    if (int error = file_.Write(buffer_))
        Fail(error);
    buffer_.clear();
}

// Until the rename a kill leaves the old target; after it the new one, whole.
void ReportFile::Commit()
{
    Flush();
    if (int error = file_.Commit())
        Fail(error);
}

void ReportFile::Fail(int error)
{
    ThrowZqkException("Error saving file \"" + target_.string() + "\": " + std::strerror(error));
}

} // namespace ReportDaemon
