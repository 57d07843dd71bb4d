// The lines written to the program log while the object lives, as the log-line hook hands them
// over (also when the log file itself cannot be written). One capture at a time per process.
#pragma once

#include "utility/log/Log.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <algorithm>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    // `withDebugLines` switches the debug mode on for the capture's life, so debug lines pass.
    explicit LogCapture(bool withDebugLines = false) : withDebugLines_(withDebugLines)
    {
        if (withDebugLines_)
            SetSettingInt(1, Settings::Execution::DebugMode);
        std::lock_guard lock(Mutex());
        Lines().clear();
        SetLogLineHook([](std::time_t, const std::string& line) {
            std::lock_guard lock(Mutex());
            Lines().push_back(line);
        });
    }
    ~LogCapture()
    {
        SetLogLineHook(nullptr);
        if (withDebugLines_)
            SetSettingInt(0, Settings::Execution::DebugMode);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Taken()
    {
        std::lock_guard lock(Mutex());
        return Lines();
    }

    // Whether a line ends in the text (line ends and blanks at the end ignored).
    bool Has(const std::string& text)
    {
        std::vector<std::string> lines = Taken();
        return std::any_of(lines.begin(), lines.end(), [&](std::string line) {
            while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
                line.pop_back();
            return line.ends_with(text);
        });
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    bool withDebugLines_;
};

} // namespace testsupport
