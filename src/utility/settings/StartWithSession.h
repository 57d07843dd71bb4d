// Starting the program with the user's desktop session (the "start with Windows" option). On
// Linux this is an XDG autostart entry, "Pursuivo.desktop" in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart by default), whose Exec line names the running program's absolute path,
// quoted. The names are kept from the original program.
#pragma once

#include <filesystem>
#include <string>

// True when the entry exists, starts a program, and is not hidden.
bool IsStartWithWindowsEnabled();
// Writes the entry (replacing an existing one); true when it was written.
bool EnableStartWithWindows();
// Removes the entry when it is enabled; true when no enabled entry is left. A file of that name
// that is not an enabled entry is left in place.
bool DisableStartWithWindows();

std::filesystem::path GetAutostartEntryPath();

// A program path as one argument of an entry's Exec line: between double quotes, with '"', '`',
// '$' and '\' escaped by a backslash, then every backslash doubled for the file's own string
// escaping, and '%' doubled so it is not read as a field code.
std::string QuoteDesktopExecArgument(const std::string& program);
