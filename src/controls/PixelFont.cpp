/*
 * Turns glyphs drawn as rows of characters into the bytes of a TrueType font. PixelFont traces
 * each glyph into rectangles, encodes them, and gathers offsets, widths and overall bounds on the
 * way; the tables that describe the whole font are built from those totals. FontFile then joins
 * the tables behind a directory and sets the checksum last, as it covers everything else. A
 * glyph's number is its place in the outline list, and the glyph data, offsets, metrics and
 * character map must all agree on it.
 */
#include "controls/PixelFont.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

namespace {

constexpr int kUnitsPerEm = 1000;
constexpr int kAscent = 800;
constexpr int kDescent = 200;

// Big-endian fields, as every table of the format has them.
class Bytes {
public:
    void U8(unsigned value) { data_ += char(value & 0xFF); }
    void U16(unsigned value)
    {
        U8(value >> 8);
        U8(value);
    }
    // Negative values are stored in two's complement: -200 becomes FF 38.
    void I16(int value) { U16(unsigned(std::uint16_t(std::int16_t(value)))); }
    void U32(std::uint32_t value)
    {
        U16(value >> 16);
        U16(value & 0xFFFF);
    }
    void Text(const std::string& text) { data_ += text; }
    void PadTo4()
    {
        while (data_.size() % 4)
            U8(0);
    }
    std::size_t Size() const { return data_.size(); }
    const std::string& Data() const { return data_; }
    std::string& Data() { return data_; }

private:
    std::string data_;
};

struct Box {
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// A rectangle for each horizontal run of filled cells, as a clockwise contour of four points.
struct Outline {
    std::vector<std::array<int, 8>> rectangles; // x0 y0 x0 y1 x1 y1 x1 y0
    Box box;
    int advance = 0;
};

// Rows come from the top but y grows upward, so the last row gets y0 = 0. If that row is "##.#",
// its runs give rectangles from x = 0 to 160 and from 240 to 320, both from y = 0 to 100, and an
// advance of 320. Blank cells count towards the advance but leave no outline.
Outline Trace(const PixelGlyph& glyph)
{
    Outline outline;
    const int rows = int(glyph.rows.size());
    bool first = true;
    for (int row = 0; row < rows; ++row) {
        const std::string& cells = glyph.rows[std::size_t(row)];
        outline.advance = std::max(outline.advance, int(cells.size()) * kPixelCellWidth);
        const int y0 = (rows - 1 - row) * kPixelCellHeight;
        const int y1 = y0 + kPixelCellHeight;
        for (std::size_t at = 0; at < cells.size();) {
            if (cells[at] != '#') {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < cells.size() && cells[end] == '#')
                ++end;
            const int x0 = int(at) * kPixelCellWidth;
            const int x1 = int(end) * kPixelCellWidth;
            outline.rectangles.push_back({x0, y0, x0, y1, x1, y1, x1, y0});
            Box& box = outline.box;
            // The first rectangle replaces the default box. Merging with its zeros would pull xMin
            // to 0 for a glyph that starts with an empty column, and the left side bearing taken
            // from it would be wrong.
            box = first ? Box{x0, y0, x1, y1}
                        : Box{std::min(box.xMin, x0), std::min(box.yMin, y0),
                              std::max(box.xMax, x1), std::max(box.yMax, y1)};
            first = false;
            at = end;
        }
    }
    return outline;
}

// A simple glyph: its contours' ends, no instructions, every point on the curve, and each
// coordinate as a 16-bit step from the one before.
std::string GlyphData(const Outline& outline)
{
    Bytes glyph;
    // A blank glyph has no data at all; two equal offsets in "loca" tell a reader so.
    if (outline.rectangles.empty())
        return {};
    glyph.I16(int(outline.rectangles.size()));
    glyph.I16(outline.box.xMin);
    glyph.I16(outline.box.yMin);
    glyph.I16(outline.box.xMax);
    glyph.I16(outline.box.yMax);
    // Each contour is given by the index of its last point: 3, 7, 11 and so on.
    for (std::size_t contour = 0; contour < outline.rectangles.size(); ++contour)
        glyph.U16(unsigned(contour * 4 + 3));
    glyph.U16(0);
    // Only the on-curve bit is set. With the bits for short or repeated coordinates clear, a
    // reader expects the full 16-bit steps written below.
    for (std::size_t point = 0; point < outline.rectangles.size() * 4; ++point)
        glyph.U8(0x01);
    // All x steps come before all y steps. `last` runs on from one rectangle to the next and
    // starts anew only for the other axis. A rectangle from (0, 0) to (160, 100) as the first one
    // gives x steps 0, 0, 160, 0 and y steps 0, 100, 0, -100.
    for (int axis = 0; axis < 2; ++axis) {
        int last = 0;
        for (const auto& rectangle : outline.rectangles)
            for (int point = 0; point < 4; ++point) {
                const int value = rectangle[std::size_t(point * 2 + axis)];
                glyph.I16(value - last);
                last = value;
            }
    }
    glyph.PadTo4();
    return glyph.Data();
}

// Each byte becomes one 16-bit unit, "A" giving 00 41, so a UTF-8 name with characters beyond
// ASCII would come out garbled.
std::string Utf16BigEndian(const std::string& ascii)
{
    Bytes text;
    for (char c : ascii)
        text.U16(static_cast<unsigned char>(c));
    return text.Data();
}

std::string NameTable(const std::string& family)
{
    // A PostScript name may not contain blanks.
    const std::string postScript = [&] {
        std::string name;
        for (char c : family)
            if (c != ' ')
                name += c;
        return name;
    }();
    // The map keeps the records in ascending order of id, which the format requires.
    const std::map<int, std::string> names = {
        {1, family}, {2, "Regular"}, {3, family}, {4, family}, {6, postScript}};
    Bytes table;
    table.U16(0);
    table.U16(unsigned(names.size()));
    // The strings start after a header of 6 bytes and 12 bytes per record: at 66 for five names.
    table.U16(unsigned(6 + 12 * names.size()));
    std::string strings;
    for (const auto& [id, name] : names) {
        const std::string text = Utf16BigEndian(name);
        table.U16(3);      // Windows
        table.U16(1);      // Unicode BMP
        table.U16(0x0409); // English
        table.U16(unsigned(id));
        table.U16(unsigned(text.size()));
        // The offset counts from the start of the strings, so it is taken before this name is
        // appended.
        table.U16(unsigned(strings.size()));
        strings += text;
    }
    table.Text(strings);
    return table.Data();
}

// A (3,1) table that maps nothing, which some readers insist on, and a (3,10) one of groups of
// one character each, in order of the characters.
std::string CharacterMap(const std::vector<std::pair<char32_t, unsigned>>& glyphOf)
{
    Bytes table;
    table.U16(0);
    table.U16(2);
    table.U16(3);
    table.U16(1);
    // The first subtable follows the header of 4 bytes and two records of 8, at 20; it is 24 bytes
    // long, which puts the second at 44.
    table.U32(4 + 2 * 8);
    table.U16(3);
    table.U16(10);
    table.U32(4 + 2 * 8 + 24);
    // A format 4 subtable with only the closing segment the format demands, 0xFFFF to 0xFFFF; its
    // delta of 1 wraps that code to glyph 0.
    for (unsigned field : {4u, 24u, 0u, 2u, 2u, 0u, 0u, 0xFFFFu, 0u, 0xFFFFu, 1u, 0u})
        table.U16(field);
    table.U16(12);
    table.U16(0);
    // The length covers the 16 bytes of header and 12 per group, so three characters give 52.
    table.U32(std::uint32_t(16 + 12 * glyphOf.size()));
    table.U32(0);
    table.U32(std::uint32_t(glyphOf.size()));
    for (const auto& [character, glyph] : glyphOf) {
        // The first and last character of a group are the same here. The format wants groups in
        // ascending order, so the caller has to pass the list sorted.
        table.U32(character);
        table.U32(character);
        table.U32(glyph);
    }
    return table.Data();
}

// Adds the data up as big-endian 32-bit words, wrapping on overflow. Missing bytes at the end
// count as zero, so a table has the same sum with or without its padding: a lone "A" gives
// 0x41000000.
std::uint32_t Checksum(const std::string& data)
{
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < data.size(); at += 4) {
        std::uint32_t word = 0;
        for (std::size_t byte = 0; byte < 4; ++byte)
            word = (word << 8) |
                   (at + byte < data.size() ? static_cast<unsigned char>(data[at + byte]) : 0u);
        sum += word;
    }
    return sum;
}

// What the tables that describe the whole font need to know of its glyphs.
struct Extent {
    Box all;
    int widest = 0;
    std::size_t mostContours = 0;
    unsigned glyphs = 0;
};

std::string HeadTable(const Extent& extent)
{
    Bytes head;
    head.U32(0x00010000);
    head.U32(0x00010000);
    // This field lies 8 bytes into the table, where FontFile writes the final value; fields added
    // before it would shift that place.
    head.U32(0); // the whole font's checksum adjustment, set last
    head.U32(0x5F0F3CF5);
    head.U16(0x000B); // baseline and left side bearing at 0, whole pixels per em
    head.U16(kUnitsPerEm);
    for (int date = 0; date < 4; ++date)
        head.U32(0);
    for (int edge : {extent.all.xMin, extent.all.yMin, extent.all.xMax, extent.all.yMax})
        head.I16(edge);
    for (int field : {0, 8, 2, 1, 0}) // style, smallest size, direction, long offsets, format
        head.I16(field);
    return head.Data();
}

std::string HorizontalHeader(const Extent& extent)
{
    Bytes hhea;
    hhea.U32(0x00010000);
    for (int field :
         {kAscent, -kDescent, 0, extent.widest, 0, 0, extent.all.xMax, 1, 0, 0, 0, 0, 0, 0, 0})
        hhea.I16(field);
    // The number of full entries in "hmtx": PixelFont writes an advance and a bearing for every
    // glyph, the empty first one included.
    hhea.U16(extent.glyphs);
    return hhea.Data();
}

std::string MaximumProfile(const Extent& extent)
{
    Bytes maxp;
    maxp.U32(0x00010000);
    maxp.U16(extent.glyphs);
    // Each contour is a rectangle of four points, so the largest point count follows from the
    // largest contour count.
    maxp.U16(unsigned(extent.mostContours * 4));
    maxp.U16(unsigned(extent.mostContours));
    for (unsigned field : {0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u})
        maxp.U16(field);
    return maxp.Data();
}

std::string MetricsTable(const Extent& extent)
{
    Bytes os2;
    os2.U16(4);
    os2.I16(extent.widest / 8);
    os2.U16(400); // regular weight
    os2.U16(5);   // normal width
    os2.U16(0);   // may be embedded anywhere
    for (int field : {650, 600, 0, 75, 650, 600, 0, 350, 50, 300})
        os2.I16(field); // sub- and superscript sizes and places, strikeout
    os2.I16(0);
    for (int panose = 0; panose < 10; ++panose)
        os2.U8(0);
    // The second word holds bits 32 to 63, so these two are bits 60 and 57.
    for (std::uint32_t range : {0u, (1u << 28) | (1u << 25), 0u, 0u}) // private use, planes 1-16
        os2.U32(range);
    os2.Text("NONE");
    os2.U16(0x0040); // regular
    os2.U16(0xFFFF);
    os2.U16(0xFFFF);
    // The descent is negative here but positive in the unsigned pair that follows; both mean 200
    // units below the baseline.
    for (int field : {kAscent, -kDescent, 0})
        os2.I16(field);
    os2.U16(kAscent);
    os2.U16(kDescent);
    os2.U32(1);
    os2.U32(0);
    // The second value is the height of capitals, seven cells or 700 units; 32 names the blank as
    // the character at which words break.
    for (int field : {500, 7 * kPixelCellHeight, 0, 32, 0})
        os2.I16(field);
    return os2.Data();
}

std::string PostScriptTable()
{
    Bytes post;
    // Version 3 of this table carries no glyph names.
    post.U32(0x00030000);
    post.U32(0);
    post.I16(-100);
    post.I16(50);
    for (int field = 0; field < 5; ++field)
        post.U32(0);
    return post.Data();
}

// The tables, in order of their tags, behind their directory.
std::string FontFile(const std::vector<std::pair<std::string, std::string>>& tables)
{
    Bytes font;
    const unsigned tableCount = unsigned(tables.size());
    font.U32(0x00010000);
    font.U16(tableCount);
    // 128 and 3 hold for 8 to 15 tables; with fewer than 8 the subtraction below would wrap
    // around.
    font.U16(128); // the search fields for 10 tables: 8 * 16, log2(8), 10 * 16 - 128
    font.U16(3);
    font.U16(tableCount * 16 - 128);
    // The data starts behind the directory, at 172 for ten tables.
    std::size_t offset = 12 + 16 * tables.size();
    std::size_t headAt = 0;
    for (const auto& [tag, data] : tables) {
        if (tag == "head")
            headAt = offset;
        font.Text(tag);
        font.U32(Checksum(data));
        font.U32(std::uint32_t(offset));
        font.U32(std::uint32_t(data.size()));
        // Each table takes up a multiple of 4 bytes, 54 becoming 56, while the directory keeps the
        // true length. This has to match PadTo4 below, or later offsets would miss their tables.
        offset += (data.size() + 3) / 4 * 4;
    }
    for (const auto& table : tables) {
        font.Text(table.second);
        font.PadTo4();
    }
    Bytes adjustment;
    // The sum is taken while the field in "head" is still zero, and only then is the difference
    // written there. Anything changed in the font after this would make it wrong.
    adjustment.U32(0xB1B0AFBA - Checksum(font.Data()));
    font.Data().replace(headAt + 8, 4, adjustment.Data());
    return font.Data();
}

} // namespace

std::string PixelFont(const std::string& family, const std::vector<PixelGlyph>& glyphs)
{
    // Glyph 0 is what a reader draws for unmapped characters, so the caller's glyphs are numbered
    // from 1.
    std::vector<Outline> outlines{Outline{{}, {}, kUnitsPerEm / 2}}; // .notdef, empty
    std::vector<std::pair<char32_t, unsigned>> glyphOf;
    for (const PixelGlyph& glyph : glyphs) {
        glyphOf.emplace_back(glyph.character, unsigned(outlines.size()));
        outlines.push_back(Trace(glyph));
    }
    // Sorts by character for CharacterMap; the glyph numbers travel along, so the outlines can
    // stay in the caller's order.
    std::sort(glyphOf.begin(), glyphOf.end());

    Extent extent;
    extent.glyphs = unsigned(outlines.size());
    Bytes glyf, loca, hmtx;
    for (const Outline& outline : outlines) {
        // The offset is noted before the glyph's data is added. The empty glyph 0 and then a glyph
        // of one rectangle, 34 bytes padded to 36, give 0, 0 and the closing 36.
        loca.U32(std::uint32_t(glyf.Size()));
        glyf.Text(GlyphData(outline));
        hmtx.U16(unsigned(outline.advance));
        hmtx.I16(outline.box.xMin);
        const Box& all = extent.all;
        extent.all = {std::min(all.xMin, outline.box.xMin), std::min(all.yMin, outline.box.yMin),
                      std::max(all.xMax, outline.box.xMax), std::max(all.yMax, outline.box.yMax)};
        extent.widest = std::max(extent.widest, outline.advance);
        extent.mostContours = std::max(extent.mostContours, outline.rectangles.size());
    }
    // One entry more than there are glyphs, since the length of the last one is also found by
    // subtraction.
    loca.U32(std::uint32_t(glyf.Size()));
    // The tags are in byte order, capitals before small letters, as the directory must be sorted.
    // FontFile relies on "head" being among them.
    return FontFile({{"OS/2", MetricsTable(extent)},
                     {"cmap", CharacterMap(glyphOf)},
                     {"glyf", glyf.Data()},
                     {"head", HeadTable(extent)},
                     {"hhea", HorizontalHeader(extent)},
                     {"hmtx", hmtx.Data()},
                     {"loca", loca.Data()},
                     {"maxp", MaximumProfile(extent)},
                     {"name", NameTable(family)},
                     {"post", PostScriptTable()}});
}
