// What a stored number the program does not take leaves behind: one line in the log that says
// where it was found, what it held, the numbers it may hold and the default used instead.
#pragma once

#include "utility/text/NumberRange.h"

#include <cstdint>
#include <string_view>

// `where` starts the line: "The setting \"Period\" of \"Service\" in Zoba.cfg". Once for each
// place and text while the program runs: a setting read every second, or for every log line,
// must not fill the log with the same line.
void LogUnreadNumber(std::string_view where, std::string_view stored, NumberRange numbers,
                     std::int32_t defaultValue);
