// A stored message read as text: its header block alone (what a dispatcher needs to address it)
// or the whole file (what a sender puts on the wire), each with as few reads as the file allows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

class PosixFile;

namespace SendDaemon {

// Where the body begins: after the first line that is empty but for its line end (CR LF or LF);
// npos when the text holds no such line.
std::size_t FindMessageBodyStart(std::string_view text);

// Reads the open file from its current position until its header has ended: `header` receives
// the header text with the empty line, the result is the offset of the body (the file's length
// when it has no empty line). An empty file gives an empty header. Throws FileException.
std::uint64_t ReadMessageHeaderBlock(PosixFile& source, std::string& header);
// The same; `whole` also receives everything read when the reads reached the file's end on the
// way (a short message: its whole text from the position), else it is left empty.
std::uint64_t ReadMessageHeaderBlock(PosixFile& source, std::string& header, std::string& whole);

// The whole file in one piece; false with the reason as the last error.
bool ReadWholeMessage(const std::filesystem::path& file, std::string& text);

} // namespace SendDaemon
