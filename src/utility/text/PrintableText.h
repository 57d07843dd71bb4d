// Outside text shown to the person or written into a list of refusals (an import file's cell, a
// web service's answer): one line of printable characters, however the text was made, or the
// lines a window shows of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text with its invisible characters (InvisibleCharacters.h: controls, line ends and tabs
// too, unusual spaces, direction and format characters) and the bytes that are not UTF-8 as
// "\xNN" per byte, cut after `maxBytes` bytes of the text with "..." added. A direction override
// shown raw would turn the rest of the message around.
std::string PrintableLine(std::string_view text, std::size_t maxBytes);

// How much of a text a window shows: a megabyte laid out in a label holds its window for minutes.
struct ShownTextBound {
    std::size_t characters;
    std::size_t lines;
};
// What a label, a message box's label or a tooltip shows at most: about a screenful.
inline constexpr ShownTextBound kLabelTextBound{1000, 20};

// The text as a window shows it in its lines: each direction character (a mark, embedding,
// override or isolate) named by its code point, "<U+202E>", so that none turns the rest of its
// line around and the reader sees that it is there, and cut after the bound's characters or lines
// with "…" added. `cut` (may be null) says whether anything was left out.
std::string ShownText(std::string_view text, ShownTextBound bound, bool* cut = nullptr);

// Whether the text holds a direction character, which ShownText names.
bool HoldsDirectionCharacters(std::string_view text);

// The whole text as ShownText shows it, uncut: for a report that lists it.
std::string ShownWholeText(std::string_view text);
