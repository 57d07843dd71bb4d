#include "controls/MarkNamesFont.h"

#include "controls/PixelFont.h"
#include "utility/text/InvisibleCharacters.h"
#include "utility/text/MarkStandIns.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextLayout>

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

const QString& MarkNamesFamily()
{
    static const QString family = RegisteredFamily();
    return family;
}

// The stand-ins lie from U+100000 on, so their first halves from U+DBC0 on.
constexpr char16_t kFirstStandInHalf = 0xDBC0;

// Keeps the format of each stand-in in the layouts of the blocks an edit touched: a layout's own
// formats do not follow its text.
class MarkNamesDrawing : public QObject {
public:
    explicit MarkNamesDrawing(QTextDocument& document) : QObject(&document), document_(document)
    {
        names_.setFontFamilies(QStringList{MarkNamesFamily()});
        connect(&document, &QTextDocument::contentsChange, this,
                [this](int position, int, int added) { Draw(position, position + added); });
        Draw(0, document.characterCount());
    }

private:
    void Draw(int from, int to)
    {
        for (QTextBlock block = document_.findBlock(from); block.isValid() && block.position() <= to;
             block = block.next())
            DrawBlock(block);
    }

    void DrawBlock(const QTextBlock& block)
    {
        QTextLayout* layout = block.layout();
        QList<QTextLayout::FormatRange> ranges;
        const QString text = block.text();
        for (qsizetype at = 0; at + 1 < text.size(); ++at) {
            if (text[at].unicode() < kFirstStandInHalf || !text[at].isHighSurrogate() ||
                !text[at + 1].isLowSurrogate())
                continue;
            if (MarkOfStandIn(QChar::surrogateToUcs4(text[at], text[at + 1])))
                ranges.append({int(at), 2, names_});
            ++at;
        }
        if (ranges == layout->formats())
            return;
        layout->setFormats(ranges);
        document_.markContentsDirty(block.position(), block.length());
    }

    QTextDocument& document_;
    QTextCharFormat names_;
};

} // namespace

void DrawMarkNamesIn(QTextDocument& document)
{
    if (MarkNamesFamily().isEmpty())
        return;
    for (QObject* child : document.children())
        if (dynamic_cast<MarkNamesDrawing*>(child))
            return;
    new MarkNamesDrawing(document);
}

QFont WithMarkNames(QFont font)
{
    const QString& family = MarkNamesFamily();
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    if (!family.isEmpty() && !families.contains(family)) {
        families.append(family);
        font.setFamilies(families);
    }
    return font;
}
