// Repair of messages whose lines end in CR CR LF, as some servers and mail programs send them.
// Read as text, such a line keeps a stray CR at its end; the repair turns each CR CR LF into a
// line end followed by an empty line (CR LF CR LF) and, in the same file, every LF without a CR
// before it into CR LF. A file without CR CR LF is left exactly as it is.
#pragma once

#include <filesystem>
#include <string>

namespace ReceiveDaemon::Implementation {

// The repaired text; the text unchanged when it holds no CR CR LF.
std::string RepairDoubledCarriageReturns(std::string text);

// Repairs the file in place. It is a download's scratch file, rewritten directly: a crash leaves
// it half written, and it is downloaded again. False with the reason as the last error.
bool RepairDoubledCarriageReturnsInFile(const std::filesystem::path& file);

} // namespace ReceiveDaemon::Implementation
