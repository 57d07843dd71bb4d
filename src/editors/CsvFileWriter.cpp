/*
 * Turns rows of fields into CSV bytes and writes them through a replacement file. CsvLineBytes and
 * both WriteLine overloads end in AppendCsvLine, so the format is decided there. Lines gather in a
 * buffer that goes to the file in blocks of about 1 MiB, and Commit must come last: without it the
 * target is not replaced.
 */
#include "editors/CsvFileWriter.h"

#include "editors/EditorException.h"
#include "utility/files/ReplaceFile.h"
#include "utility/text/CsvFormulaGuard.h"

#include <cstring>

namespace {

constexpr std::size_t kFlushSize = 1 << 20;

bool NeedsQuotes(std::string_view field)
{
    return field.find_first_of("\"\n,;\r") != std::string_view::npos;
}

void AppendWithCrLf(std::string& out, std::string_view text)
{
    for (char character : text) {
        if (character == '\n')
            out += '\r';
        out += character;
    }
}

} // namespace

// For example, the field =A "b" gets its guard and doubled quotes, '=A ""b"", and is then
// enclosed: "'=A ""b""".
std::string PrepareCsvField(std::string_view field)
{
    std::string doubled;
    doubled.reserve(field.size() + 3);
    if (NeedsFormulaGuard(field))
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
        // Only a carriage return directly before a line feed is dropped. AppendWithCrLf puts one
        // before each line feed later, so keeping it here would write CR CR LF.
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
        // The same test as in PrepareCsvField; a character that needs quoting must be added in
        // both places.
        if (fields[i].find_first_of("\"\n,;\r") == std::string_view::npos &&
            !NeedsFormulaGuard(fields[i]))
            out += fields[i];
        else
            AppendWithCrLf(out, PrepareCsvField(fields[i]));
    }
    out += "\r\n";
}

// The file is readable by this user only (0600 less the umask): it holds the subscribers'
// addresses, which the data folder keeps to this user too.
CsvFileWriter::CsvFileWriter(const std::filesystem::path& path) : path_(path), file_(path)
{
    // Done before Open, so that the temporary file of this export is not among those removed.
    RemoveStaleTemporaries(path_);
    if (int error = file_.Open(0600))
        Fail(error);
    // The spare 4096 bytes let the line that crosses the flush limit usually fit without a
    // reallocation.
    buffer_.reserve(kFlushSize + 4096);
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
    if (int error = file_.Write(buffer_))
        Fail(error);
    // Reached only after a successful write, since Fail throws.
    buffer_.clear();
}

// A kill -9 before the rename leaves the target untouched; after it, the new file is whole.
void CsvFileWriter::Commit()
{
    // The last lines are usually below the flush limit and still in the buffer.
    Flush();
    if (int error = file_.Commit())
        Fail(error);
}

void CsvFileWriter::Fail(int error) const
{
    throw EditorException("Error saving file \"" + path_.string() + "\": " + std::strerror(error));
}
