// Source names and line numbers of the shell's internal errors. They appear in texts that users
// quote to support, so they are fixed program texts, not locations in this source tree.
#pragma once

namespace ShellError {
inline constexpr char kApplication[] = "zqk";
inline constexpr int kStartupTraceLine = 301;
inline constexpr int kStartupErrorLine = 303;
inline constexpr int kExitTraceLine = 390;
inline constexpr int kExitErrorLine = 392;

inline constexpr char kStartup[] = "startup";
inline constexpr int kRegisterWindowClassLine = 102;
} // namespace ShellError
