// Writing a comma-separated file as the subscriber export does: each field with its double quotes
// doubled, enclosed in double quotes when it holds a double quote, line feed, comma, semicolon or
// carriage return (a doubled quote outside such a field would read back as none), and every
// CR LF inside it made a line feed; fields joined by ","; every line feed of
// the file written as CR LF (also inside a quoted field), as the text mode of the Windows
// program wrote it. A field that begins with "=", "+", "-", "@", tab or CR gets a leading "'",
// so that a spreadsheet opening the file shows it as text and never runs it as a formula; the
// program's own import takes it off again (CsvFormulaGuard.h).
//
// The bytes go to a temporary file beside the target ("<name>.XXXXXX.tmp"), which Commit syncs
// and renames over the target: a failure or a kill -9 before the rename leaves the old file as
// it was (and at worst the temporary file, which the next export of the same target removes).
// The file is readable by this user only (0600, narrowed further by the umask).
#pragma once

#include "utility/files/ReplaceFile.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The field as it stands in a line, before line feeds become CR LF.
std::string PrepareCsvField(std::string_view field);
// The prepared fields joined by ",", with the line's CR LF ends: the bytes the file receives.
std::string CsvLineBytes(const std::vector<std::string>& fields);
// The same appended to `out`.
void AppendCsvLine(std::string& out, const std::vector<std::string_view>& fields);

class CsvFileWriter {
public:
    // Opens the temporary file; EditorException "Error saving file "<path>": <reason>" when it
    // cannot be made.
    explicit CsvFileWriter(const std::filesystem::path& path);
    CsvFileWriter(const CsvFileWriter&) = delete;
    CsvFileWriter& operator=(const CsvFileWriter&) = delete;

    void WriteLine(const std::vector<std::string>& fields);
    void WriteLine(const std::vector<std::string_view>& fields);
    // Flushes, syncs and renames over the target, then syncs the folder.
    void Commit();

private:
    void Flush();
    [[noreturn]] void Fail(int error) const;

    std::filesystem::path path_;
    FileReplacement file_; // removes its temporary file unless committed
    std::string buffer_;
};
