// The copy of a stored message that an SMTP sender transmits: only the header fields the sender
// lets through, then the body unchanged. Private instructions ("X-Zqk-*"), "BCC" and every other
// field not named stay behind; the message file itself is never changed.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace SendDaemon {

// The path of the copy: the message path followed by ".clean".
std::filesystem::path CleanedCopyPath(const std::filesystem::path& message);

// Writes the copy: for each name in `keptNames`, in that order and once, the first field of that
// name whose value is not empty, as the message holds it; then the `added` fields (a field with
// an empty value is left out); then an empty line and the body byte for byte. Header lines end in
// CR LF. False with the reason as the last error, and no copy left behind, when the message
// cannot be read or the copy written.
//
// The copy is scratch for one attempt: it is made as a new file and not synced to the disk.
bool WriteCleanedCopy(const std::filesystem::path& message, const std::filesystem::path& copy,
                      std::span<const std::string_view> keptNames,
                      std::span<const std::pair<std::string_view, std::string>> added = {});

// The same copy made in memory from the message's text, for a sender that has read the message
// whole: no file is written. False with the reason as the last error.
bool MakeCleanedText(std::string_view message, std::string& cleaned, std::span<const std::string_view> keptNames,
                     std::span<const std::pair<std::string_view, std::string>> added = {});

} // namespace SendDaemon
