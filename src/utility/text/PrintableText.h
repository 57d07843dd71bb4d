// Outside text shown to the person or written into a list of refusals (an import file's cell, a
// web service's answer): one line of printable characters, however the text was made.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text with its invisible characters (InvisibleCharacters.h: controls, line ends and tabs
// too, unusual spaces, direction and format characters) and the bytes that are not UTF-8 as
// "\xNN" per byte, cut after `maxBytes` bytes of the text with "..." added. A direction override
// shown raw would turn the rest of the message around.
std::string PrintableLine(std::string_view text, std::size_t maxBytes);
