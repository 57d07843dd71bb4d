// The log lines written while the object lives, taken through the log-line hook (so they are
// seen whatever the log settings let reach the file). One capture at a time per process.
#pragma once

#include "utility/log/Log.h"

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class LogCapture {
public:
    LogCapture()
    {
        std::lock_guard lock(Mutex());
        Lines().clear();
        SetLogLineHook([](std::time_t, const std::string& line) {
            std::lock_guard lock(Mutex());
            Lines().push_back(line);
        });
    }
    ~LogCapture() { SetLogLineHook(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Taken()
    {
        std::lock_guard lock(Mutex());
        return Lines();
    }
    // The lines holding the text.
    std::vector<std::string> Containing(const std::string& text)
    {
        std::vector<std::string> found;
        for (const std::string& line : Taken()) {
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        }
        return found;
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
};

} // namespace testsupport
