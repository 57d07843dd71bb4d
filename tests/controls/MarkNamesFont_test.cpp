// The font that edit boxes draw the stand-ins of direction characters with: each stand-in reads
// as its character's name, cell by cell, at the box's size, and another font keeps the rest.
#include "controls/MarkNamesFont.h"

#include "QtTestApplication.h"

#include "utility/text/MarkStandIns.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRawFont>

namespace {

// The name drawn on a white picture, an em of 100 pixels, so that a cell is 8 by 10 pixels.
QImage Drawn(char32_t standIn)
{
    QFont font = WithMarkNames(QFont());
    font.setPixelSize(100);
    font.setHintingPreference(QFont::PreferNoHinting);
    QImage image(800, 100, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(0, 80), QString::fromUcs4(&standIn, 1));
    return image;
}

// Which cells of the row are dark at their middle: '#' or '.', as the font's letters are written.
std::string Cells(const QImage& image, int row, int columns)
{
    std::string cells;
    for (int column = 0; column < columns; ++column)
        cells += qGray(image.pixel(column * 8 + 4, 15 + row * 10)) < 128 ? '#' : '.';
    return cells;
}

TEST(MarkNamesFont, DrawsEachStandInAsItsName)
{
    const QImage override = Drawn(MarkStandIn(U'\u202E'));
    // "<U+202E>": a column of space before each letter.
    EXPECT_EQ(Cells(override, 0, 49), "....#..#...#........###...###...###..#####..#....");
    EXPECT_EQ(Cells(override, 3, 49), ".#.....#...#.#####....#..#.#.#....#..####......#.");
    const QImage letterMark = Drawn(MarkStandIn(U'\u061C'));
    EXPECT_EQ(Cells(letterMark, 6, 49).substr(0, 18), "....#...###.......");

    QFont font = WithMarkNames(QFont());
    EXPECT_GT(font.families().size(), 1);
    EXPECT_EQ(WithMarkNames(font).families(), font.families()); // named once
    for (char32_t mark : {U'\u061C', U'\u200E', U'\u202A', U'\u2069'}) {
        const char32_t standIn = MarkStandIn(mark);
        EXPECT_NEAR(QFontMetricsF(font).horizontalAdvance(QString::fromUcs4(&standIn, 1)),
                    QFontInfo(font).pixelSize() * 49 * 0.08, 1.0);
    }
    EXPECT_LT(QFontMetricsF(font).horizontalAdvance("x"), QFontInfo(font).pixelSize());
}

} // namespace
