/*
 * Checks ExcludeWindowFromRegion on a grandchild, whose own geometry is relative to the holder and
 * so has to be mapped to the parent.
 */
#include "controls/Painting.h"

#include "QtTestApplication.h"

#include <QRegion>
#include <QWidget>

namespace {

TEST(Painting, ChildRectangleIsCutOutOfTheRegionAndBackIn)
{
    QWidget parent;
    parent.setGeometry(100, 100, 200, 150);
    QWidget holder(&parent);
    holder.setGeometry(5, 5, 150, 100);
    QWidget child(&holder);
    child.setGeometry(10, 20, 30, 40); // at (15, 25) in the parent's coordinates

    QRegion region(0, 0, 200, 150);
    ExcludeWindowFromRegion(&parent, &child, region);
    // The child covers x 15 to 44 and y 25 to 64: both corner pixels are out, their outer
    // neighbours stay.
    EXPECT_FALSE(region.contains(QPoint(15, 25)));
    EXPECT_FALSE(region.contains(QPoint(44, 64)));
    EXPECT_TRUE(region.contains(QPoint(14, 25)));
    EXPECT_TRUE(region.contains(QPoint(45, 64)));

    ExcludeWindowFromRegion(&parent, &child, region); // exclusive-or puts it back
    EXPECT_EQ(region, QRegion(0, 0, 200, 150));
}

} // namespace
