#include "controls/MarkNamesFont.h"

#include "controls/PixelFont.h"
#include "utility/text/InvisibleCharacters.h"
#include "utility/text/MarkStandIns.h"

#include <QByteArray>
#include <QEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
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

// What a block's state says of its stand-ins: not looked for yet (the state of a new block), none
// there, or drawn in the names' font by the block's layout.
constexpr int kNamesUnseen = -1;
constexpr int kNoNames = 0x4E6F4E6D;
constexpr int kNamesDrawn = 0x4E616D65;

// The first blocks of an edit (a key, a paste of a few lines, the top of a text given whole) are
// drawn at once; the others as the box shows each, so that a block never shown gets no layout of
// its own.
constexpr int kBlocksDrawnAtOnce = 16;

// Keeps the format of each stand-in in the layouts of the blocks: a layout's own formats do not
// follow its text.
class MarkNamesDrawing : public QObject {
public:
    explicit MarkNamesDrawing(QPlainTextEdit& box)
        : QObject(&box), box_(box), document_(*box.document())
    {
        names_.setFontFamilies(QStringList{MarkNamesFamily()});
        connect(&document_, &QTextDocument::contentsChange, this,
                [this](int position, int, int added) { Changed(position, position + added); });
        box.viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            DrawShown();
        return QObject::eventFilter(watched, event);
    }

private:
    void Changed(int from, int to)
    {
        QTextBlock last = document_.findBlock(to);
        if (!last.isValid())
            last = document_.lastBlock();
        int drawn = 0;
        for (QTextBlock block = document_.findBlock(from); block.isValid(); block = block.next()) {
            if (drawn++ < kBlocksDrawnAtOnce || block.userState() == kNamesDrawn)
                DrawBlock(block, true);
            else
                block.setUserState(kNamesUnseen);
            if (block == last)
                break;
        }
    }

    // The blocks in the box's view, before it draws them.
    void DrawShown()
    {
        const QTextBlock last =
            box_.cursorForPosition(QPoint(0, box_.viewport()->height())).block();
        for (QTextBlock block = box_.cursorForPosition(QPoint(0, 0)).block(); block.isValid();
             block = block.next()) {
            if (block.userState() == kNamesUnseen)
                DrawBlock(block, false);
            if (block == last)
                break;
        }
    }

    // The layout of a block already laid out is told to lay it out again.
    void DrawBlock(QTextBlock block, bool laidOut)
    {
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
        const bool drawn = block.userState() == kNamesDrawn;
        block.setUserState(ranges.isEmpty() ? kNoNames : kNamesDrawn);
        if (ranges.isEmpty() && !drawn)
            return;
        QTextLayout* layout = block.layout();
        if (drawn && ranges == layout->formats())
            return;
        layout->setFormats(ranges);
        if (laidOut)
            document_.markContentsDirty(block.position(), block.length());
    }

    QPlainTextEdit& box_;
    QTextDocument& document_;
    QTextCharFormat names_;
};

} // namespace

void DrawMarkNamesIn(QPlainTextEdit& box)
{
    if (MarkNamesFamily().isEmpty())
        return;
    for (QObject* child : box.children())
        if (dynamic_cast<MarkNamesDrawing*>(child))
            return;
    new MarkNamesDrawing(box);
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
