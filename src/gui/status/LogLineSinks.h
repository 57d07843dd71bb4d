// Where the lines of the program log go besides "log.txt": the windows that show events (the
// main frame's event log, the event viewer) register a sink once they exist. Lines arrive on the
// thread that wrote them, engine threads included; a sink must queue its work for the GUI thread.
#pragma once

#include "utility/log/LogLine.h"

#include <memory>
#include <string>

class ILogLineSink {
public:
    virtual ~ILogLineSink() = default;
    // Any thread. `line` is the whole line as written, line feed included.
    virtual void OnLogEvent(const std::string& time, LogLevel level, const std::string& message,
                            const std::string& line) = 0;
};

// Any thread; a sink is called until it is removed.
void AddLogLineSink(std::shared_ptr<ILogLineSink> sink);
void RemoveLogLineSink(const std::shared_ptr<ILogLineSink>& sink);

// The log's hook: splits the line and hands every line but the two debug levels to each sink.
void DispatchLogLine(std::time_t time, const std::string& line);
