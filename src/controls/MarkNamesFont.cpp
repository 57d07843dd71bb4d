#include "controls/MarkNamesFont.h"

#include "controls/PixelFont.h"
#include "utility/text/InvisibleCharacters.h"
#include "utility/text/MarkStandIns.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>

#include <map>

namespace {

// Five by seven cells for each character a name is written with.
const std::map<char, std::vector<std::string>>& CellLetters()
{
    static const std::map<char, std::vector<std::string>> letters = {
        {'<', {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."}},
        {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
        {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
        {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
        {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
        {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
        {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
        {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
        {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
        {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
        {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
        {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
        {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
        {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
        {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
        {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
        {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
        {'D', {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."}},
        {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
        {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    };
    return letters;
}

// The name written in cells: a column of space before each letter and after the last.
PixelGlyph NameGlyph(char32_t standIn, const std::string& name)
{
    PixelGlyph glyph{standIn, std::vector<std::string>(7)};
    for (char letter : name)
        for (std::size_t row = 0; row < 7; ++row)
            glyph.rows[row] += "." + CellLetters().at(letter)[row];
    for (std::string& row : glyph.rows)
        row += ".";
    return glyph;
}

QString RegisteredFamily()
{
    std::vector<PixelGlyph> glyphs;
    for (char32_t character : DirectionCharacters())
        glyphs.push_back(NameGlyph(MarkStandIn(character), "<" + CodePointName(character) + ">"));
    const std::string font = PixelFont("Pursuivo Mark Names", glyphs);
    const int id = QFontDatabase::addApplicationFontFromData(QByteArray::fromStdString(font));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
}

} // namespace

QFont WithMarkNames(QFont font)
{
    static const QString family = RegisteredFamily();
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    if (!family.isEmpty() && !families.contains(family)) {
        families.append(family);
        font.setFamilies(families);
    }
    return font;
}
