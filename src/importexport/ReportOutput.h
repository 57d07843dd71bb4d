// Where a report's text goes while it is made, so that no report is held whole in memory: a
// string (Generate) or the export file (SaveToFile).
#pragma once

#include "utility/files/ReplaceFile.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace ReportDaemon {

class ReportOutput {
public:
    virtual ~ReportOutput() = default;
    virtual void Write(std::string_view text) = 0;
};

class StringReportOutput : public ReportOutput {
public:
    explicit StringReportOutput(std::string& text) : text_(text) {}
    void Write(std::string_view text) override { text_ += text; }

private:
    std::string& text_;
};

// A report file written as a stream. The bytes go to "<name>.XXXXXX.tmp" beside the target, each
// LF written as CR LF (as every saved report is); Commit syncs that file and renames it over the
// target. Without Commit (a cancelled or failed report) the temporary file is removed and the
// target stays as it was. A kill -9 leaves the target as it was, or already replaced whole, and
// at most a temporary file, which the next report written to that target removes.
// Failures raise CZqkException "Error saving file \"<path>\": <reason>".
class ReportFile : public ReportOutput {
public:
    explicit ReportFile(const std::filesystem::path& path);
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    void Write(std::string_view text) override;
    void Commit();

private:
    void Flush();
    [[noreturn]] void Fail(int error);

    std::filesystem::path target_;
    FileReplacement file_; // removes its temporary file unless committed
    std::string buffer_;
};

} // namespace ReportDaemon
