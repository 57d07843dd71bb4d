// Outside text shown to the person or written into a list of refusals (an import file's cell, a
// web service's answer): one line of printable characters, however the text was made.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text with control characters (line ends and tabs too) and bytes that are not UTF-8 as
// "\xNN", cut after `maxBytes` bytes of the text with "..." added.
std::string PrintableLine(std::string_view text, std::size_t maxBytes);
