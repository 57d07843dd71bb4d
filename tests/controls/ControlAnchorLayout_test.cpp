/*
 * Checks how controls registered with a layout move and stretch when their window changes size.
 * The fixture's window is 400 by 300 while controls are anchored, and Arrange applies the
 * difference between that and the current size to the geometry each control was registered with.
 * The window is never shown, so the tests call Arrange themselves after resizing.
 */
#include "controls/ControlAnchorLayout.h"

#include "QtTestApplication.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

class ControlAnchorLayoutTest : public testing::Test {
protected:
    void SetUp() override { window.resize(400, 300); }

    QWidget* Control(QRect geometry, const QString& name = {})
    {
        auto* control = new QWidget(&window);
        control->setObjectName(name);
        control->setGeometry(geometry);
        return control;
    }

    // Members are initialised in declaration order. Below `window`, this would let a QWidget be
    // built without a QApplication, which Qt aborts on.
    QApplication& application = TestApplication(); // before any widget
    QWidget window;
    ControlAnchorLayout layout;
};

TEST_F(ControlAnchorLayoutTest, EdgesFollowTheWindowByTheirFlags)
{
    const QRect designed(10, 20, 100, 50);
    QWidget* fill = Control(designed);
    QWidget* down = Control(designed);
    QWidget* tall = Control(designed);
    QWidget* fixed = Control(designed);
    layout.Anchor(fill, ControlAnchorLayout::fill);
    layout.Anchor(down, ControlAnchorLayout::bottom);
    layout.Anchor(tall, 14);
    layout.Anchor(fixed, 0);

    window.resize(450, 330);
    layout.Arrange(false, &window);
    // Arranging again at the same size must add nothing: shifts start from the registered
    // geometry, so the 50 extra pixels make `fill` 150 wide, not 200.
    layout.Arrange(true, &window);

    EXPECT_EQ(fill->geometry(), QRect(10, 20, 150, 80));
    EXPECT_EQ(down->geometry(), QRect(10, 50, 100, 50));
    EXPECT_EQ(tall->geometry(), QRect(60, 20, 100, 80));
    EXPECT_EQ(fixed->geometry(), designed);

    window.resize(380, 290);
    layout.Arrange(false, &window);
    EXPECT_EQ(fill->geometry(), QRect(10, 20, 80, 40)) << "smaller than designed shrinks";
}

TEST_F(ControlAnchorLayoutTest, AControlTakesThePlaceOfItsPlaceholder)
{
    QWidget* placeholder = Control(QRect(5, 40, 300, 200), "placeholder");
    placeholder->hide();
    QWidget* pane = Control(QRect(0, 0, 10, 10));
    QWidget* stray = Control(QRect(0, 0, 10, 10));

    layout.AnchorAtItem(pane, ControlAnchorLayout::fill, "placeholder");
    layout.AnchorAtItem(stray, ControlAnchorLayout::fill, "no such item");
    EXPECT_EQ(pane->geometry(), QRect(5, 40, 300, 200));

    window.resize(500, 400);
    layout.Arrange(false, &window);
    EXPECT_EQ(pane->geometry(), QRect(5, 40, 400, 300));
    EXPECT_EQ(stray->geometry(), QRect(0, 0, 10, 10)) << "nothing registered for it";
}

TEST_F(ControlAnchorLayoutTest, DestroyedAndRemovedControlsAreLeftAlone)
{
    QWidget* gone = Control(QRect(10, 10, 20, 20));
    QWidget* removed = Control(QRect(10, 10, 20, 20));
    layout.Anchor(gone, ControlAnchorLayout::fill);
    layout.Anchor(removed, ControlAnchorLayout::fill);
    delete gone;
    layout.Remove(removed);

    window.resize(500, 400);
    layout.Arrange(false, &window);
    // Were it still registered with `fill`, the 100 extra pixels each way would have made it 120
    // by 120.
    EXPECT_EQ(removed->geometry(), QRect(10, 10, 20, 20));
}

} // namespace
