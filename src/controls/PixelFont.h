// A scalable font made from glyphs drawn on a grid, for a box that must draw characters no font
// of the desktop has: the bytes of a TrueType font, for QFontDatabase::addApplicationFontFromData.
#pragma once

#include <string>
#include <vector>

// A glyph as rows of cells from top to bottom, '#' for a filled one; all rows as wide. The glyph
// advances by its width, so spacing is drawn as empty columns.
struct PixelGlyph {
    char32_t character;
    std::vector<std::string> rows;
};

// A cell is kPixelCellWidth by kPixelCellHeight units of an em of 1000; the lowest row stands on
// the baseline.
inline constexpr int kPixelCellWidth = 80;
inline constexpr int kPixelCellHeight = 100;

// The font named `family` (style Regular) holding the glyphs.
std::string PixelFont(const std::string& family, const std::vector<PixelGlyph>& glyphs);
