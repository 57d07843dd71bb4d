// The lines of a log file loaded for display (the event log window), parsed on demand.
#pragma once

#include "utility/log/LogLine.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class LogFileLines {
public:
    // Empties the list and reads every line of the file without its line end (LF or CR LF).
    // With `lock` the log's mutex is held while reading; without it, a line being appended may be
    // seen incomplete. `progress`, when given, is called once per line before it is added. False
    // when the file cannot be opened.
    bool Load(const std::filesystem::path& file, bool lock,
              const std::function<void()>& progress = {});

    // False for an index outside the list. Otherwise true with the parsed line, or, for a line
    // that does not parse, an empty time, the whole line as the message and LogLevel::Info.
    bool GetLine(std::size_t index, std::string& time, std::string& message, LogLevel& level) const;

    std::size_t Count() const { return lines_.size(); }

private:
    std::vector<std::string> lines_;
};
