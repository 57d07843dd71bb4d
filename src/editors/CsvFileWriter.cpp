#include "editors/CsvFileWriter.h"

#include "editors/EditorException.h"
#include "utility/files/ReplaceFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kFlushSize = 1 << 20;

bool NeedsQuotes(std::string_view field)
{
    return field.find_first_of("\n,;\r") != std::string_view::npos;
}

void AppendWithCrLf(std::string& out, std::string_view text)
{
    for (char character : text) {
        if (character == '\n')
            out += '\r';
        out += character;
    }
}

// A spreadsheet opening the file would run a cell that starts like a formula; the leading
// apostrophe makes it text there and is the mitigation spreadsheets themselves recognise.
bool StartsLikeFormula(std::string_view field)
{
    return !field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
}

} // namespace

std::string PrepareCsvField(std::string_view field)
{
    std::string doubled;
    doubled.reserve(field.size() + 3);
    if (StartsLikeFormula(field))
        doubled += '\'';
    for (char character : field) {
        doubled += character;
        if (character == '"')
            doubled += '"';
    }
    std::string prepared = NeedsQuotes(doubled) ? "\"" + doubled + "\"" : doubled;
    std::string result;
    result.reserve(prepared.size());
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        if (prepared[i] == '\r' && i + 1 < prepared.size() && prepared[i + 1] == '\n')
            continue;
        result += prepared[i];
    }
    return result;
}

std::string CsvLineBytes(const std::vector<std::string>& fields)
{
    std::string line;
    AppendCsvLine(line, std::vector<std::string_view>(fields.begin(), fields.end()));
    return line;
}

// Most fields need no preparing and are copied as they are.
void AppendCsvLine(std::string& out, const std::vector<std::string_view>& fields)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        if (fields[i].find_first_of("\"\n,;\r") == std::string_view::npos &&
            !StartsLikeFormula(fields[i]))
            out += fields[i];
        else
            AppendWithCrLf(out, PrepareCsvField(fields[i]));
    }
    out += "\r\n";
}

CsvFileWriter::CsvFileWriter(const std::filesystem::path& path) : path_(path)
{
    RemoveStaleTemporaries(path_);
    std::string pattern = path_.string() + ".XXXXXX.tmp";
    fd_ = mkstemps(pattern.data(), 4);
    if (fd_ < 0)
        Fail(errno);
    temporary_ = pattern;
    buffer_.reserve(kFlushSize + 4096);
}

CsvFileWriter::~CsvFileWriter()
{
    if (fd_ >= 0) {
        close(fd_);
        unlink(temporary_.c_str());
    }
}

void CsvFileWriter::WriteLine(const std::vector<std::string>& fields)
{
    WriteLine(std::vector<std::string_view>(fields.begin(), fields.end()));
}

void CsvFileWriter::WriteLine(const std::vector<std::string_view>& fields)
{
    AppendCsvLine(buffer_, fields);
    if (buffer_.size() >= kFlushSize)
        Flush();
}

void CsvFileWriter::Flush()
{
    std::size_t written = 0;
    while (written < buffer_.size()) {
        const ssize_t count = write(fd_, buffer_.data() + written, buffer_.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            Fail(errno);
        written += static_cast<std::size_t>(count);
    }
    buffer_.clear();
}

// A kill -9 before the rename leaves the target untouched; after it, the new file is whole.
// The file keeps the mode mkstemps gave it (0600 less the umask): it holds the subscribers'
// addresses, which the data folder keeps to this user too.
void CsvFileWriter::Commit()
{
    Flush();
    if (fsync(fd_) != 0)
        Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temporary_.c_str());
        Fail(error);
    }
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        unlink(temporary_.c_str());
        Fail(error);
    }
    const auto folder = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
}

void CsvFileWriter::Fail(int error) const
{
    throw EditorException("Error saving file \"" + path_.string() + "\": " + std::strerror(error));
}
