// With the protocol trace on, a copy of every retrieved message goes to the folder "Received" of
// the trace folder, so a developer can see what the server sent beside the trace itself.
#pragma once

#include <filesystem>
#include <string>

namespace ReceiveDaemon::Implementation {

// Copies the file under a new name into <traceFolder>/Received, `prefix` in front of its bytes,
// keeping its modification time. A trace copy must never fail a download: failures are dropped.
void CopyToTraceFolder(const std::filesystem::path& file, const std::filesystem::path& traceFolder,
                       const std::string& prefix);

} // namespace ReceiveDaemon::Implementation
