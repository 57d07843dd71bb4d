// The file behind the program log: "log.txt" in the data folder, shared by every thread and by
// every running instance of the program. Appending, trimming, sizing and saving each hold the
// named mutex "Quellan.Pursuivo.4.Log" for their whole run, so they never interleave, across
// processes too. Lines end in a line feed on disk; readers accept CR LF as well.
#pragma once

#include "utility/process/NamedMutex.h"

#include <cstdint>
#include <filesystem>
#include <string>

// The data folder joined with "log.txt", computed afresh for every call.
std::filesystem::path GetLogFilePath();

// The log's named mutex, made once per process on first use.
NamedMutex& GetLogMutex();

// Appends one line (a line feed is added when it lacks one), creating the file when missing.
// The file stays open between lines while its name still leads to it. Opening is tried up to five times, 250 ms apart, against passing failures (too many open
// files); false when the line could not be written.
bool AppendLogLine(const std::string& line);

// Limit 0 empties the file (it stays). Otherwise a file longer than the limit keeps only what
// follows the first line feed at or after the byte (length - limit / 2), or from that byte when
// it is the last one; a negative limit changes nothing. The kept part is written to a new file
// that is renamed over "log.txt", so a failed trim leaves the whole log in place; the failure is
// written to the log.
void TrimLogFile(std::int32_t limit);

// The file's length in bytes (at most 2^31 - 1); 0 when it does not exist.
std::int32_t GetLogFileSize();

// Copies the log to `destination`, replacing a file there. Throws CZqkException "Error saving
// the log file" with the errno value of the failure.
void SaveLogFileAs(const std::filesystem::path& destination);
