/*
 * Checks the small widgets one by one, mostly without a user: values are set, events are sent
 * directly, and the resulting text, geometry or pixels are read back. Pure calculations such as
 * TimeoutLabelText and FilledLength are tested with tables of cases. Tests that build a widget
 * rely on the shared QApplication, which has to exist before the first widget is made.
 */
#include "controls/MacProgressCtrl.h"
#include "controls/MessageTip.h"
#include "controls/PopUpMenuButton.h"
#include "controls/Separator.h"
#include "controls/TimeoutSlider.h"
#include "controls/UrlLink.h"

#include "QtTestApplication.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

TEST(CTimeoutSlider, LabelsSpellTheValueOut)
{
    // The minutes part ends with a blank even when no seconds follow, so 60 gives "1 minute " with
    // a space at the end. 125 is 2 * 60 + 5.
    const std::pair<int, const char*> cases[] = {
        {0, ""},           {1, "1 second"},      {45, "45 seconds"},
        {60, "1 minute "}, {61, "1 minute 1 s"}, {125, "2 minutes 5 s"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TimeoutLabelText(seconds), text) << seconds;
}

TEST(CTimeoutSlider, ADragReportsWholeTensToEveryHandlerInOrder)
{
    QApplication& application = TestApplication();
    (void)application;
    QLabel label;
    CTimeoutSlider slider(&label);
    slider.setRange(0, 600);
    std::vector<std::string> calls;
    slider.SetChangeHandler([&](int seconds) { calls.push_back("a" + std::to_string(seconds)); });
    // A second handler is added to the first and does not replace it; both are called, in the
    // order they were set.
    slider.SetChangeHandler([&](int seconds) { calls.push_back("b" + std::to_string(seconds)); });

    slider.SetValue(125);
    EXPECT_EQ(label.text(), "2 minutes 5 s");
    // A drag is cut down to whole tens for the label and the handlers, so 57 is reported as 50,
    // not 60. SetValue above passes its 125 on unchanged.
    slider.setSliderPosition(57); // as a drag by the user
    EXPECT_EQ(slider.value(), 57) << "the slider stays where it was put";
    EXPECT_EQ(label.text(), "50 seconds");
    EXPECT_EQ(calls, (std::vector<std::string>{"a125", "b125", "a50", "b50"}));
}

TEST(CURLLink, SpaceActivatesLikeAClickAndOnlyWebAndMailAddressesOpen)
{
    QApplication& application = TestApplication();
    (void)application;
    CURLLink link("Home page", "https://example.org/");
    int activations = 0;
    link.SetActivateHandler([&] { ++activations; });
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&link, &space);
    // Another key leaves the count at one, so it is the space and not just any key press that
    // activates the link.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&link, &letter);
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(link.focusPolicy(), Qt::StrongFocus);

    CURLLink local("Passwords", "file:///etc/passwd");
    EXPECT_FALSE(local.Activate()) << "nothing but http, https and mailto opens";
}

TEST(CSeparator, OrientationAndHeadingLine)
{
    QApplication& application = TestApplication();
    (void)application;
    CSeparator separator;
    // Only a separator taller than it is wide is vertical; a square one counts as horizontal.
    const std::pair<QSize, bool> orientations[] = {
        {{4, 40}, true}, {{40, 4}, false}, {{20, 20}, false}};
    for (const auto& [size, vertical] : orientations) {
        separator.resize(size);
        EXPECT_EQ(separator.IsVertical(), vertical) << size.width() << "x" << size.height();
    }

    CStaticSeparator heading("Actions");
    heading.resize(300, 20);
    heading.show();
    EXPECT_GT(heading.Line()->x(), 0);
    // QRect::right() is x + width - 1, so a line that reaches the edge of a 300 pixel widget ends
    // at 299.
    EXPECT_EQ(heading.Line()->geometry().right(), 299) << "the line ends at the right edge";
    heading.SetText("");
    EXPECT_EQ(heading.Line()->geometry(), QRect(0, 0, 300, 20)) << "no heading: full width";
    // Resized once more after the text is gone, to show that the line keeps following the widget
    // and not just the call to SetText.
    heading.resize(400, 24);
    EXPECT_EQ(heading.Line()->geometry(), QRect(0, 0, 400, 24));
}

// A heading laid out among other controls keeps room for its text, and "&&" shows one ampersand.
TEST(CStaticSeparator, HeadingKeepsItsRoomInALayout)
{
    QApplication& application = TestApplication();
    (void)application;
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* heading = new CStaticSeparator("Sender && recipient", &page);
    layout->addWidget(heading);
    layout->addWidget(new QLabel("below", &page));
    page.resize(400, 300);
    page.show();
    // Applies the layout now, so the heights and positions below are final without running the
    // event loop.
    layout->activate();
    EXPECT_GE(heading->height(), heading->fontMetrics().height());
    const QFontMetrics metrics = heading->fontMetrics();
    // The line starts behind the text as drawn, with one ampersand. The upper bound uses the raw
    // text with two, so measuring the unescaped string would fail here.
    EXPECT_GE(heading->Line()->x(), metrics.horizontalAdvance("Sender & recipient "));
    EXPECT_LT(heading->Line()->x(), metrics.horizontalAdvance("Sender && recipient "));
}

TEST(CMacProgressCtrl, FilledPartFollowsThePosition)
{
    // The length is the share of the range, cut to whole pixels: 1 of 3 over 100 gives 33. An
    // empty range such as 5 to 5 gives 0, where a plain division would divide by zero.
    const struct {
        int low, high, position, extent, filled;
    } cases[] = {{0, 10, 0, 200, 0},
                 {0, 10, 10, 200, 200},
                 {0, 10, 5, 200, 100},
                 {5, 5, 5, 200, 0},
                 {0, 3, 1, 100, 33}};
    for (const auto& c : cases)
        EXPECT_EQ(CMacProgressCtrl::FilledLength(c.low, c.high, c.position, c.extent), c.filled);

    QApplication& application = TestApplication();
    (void)application;
    CMacProgressCtrl bar;
    bar.resize(200, 18);
    bar.SetColor(MakeRgb(0, 0, 255));
    bar.SetRange(0, 4);
    // Position 1 of 4 fills 50 of the 200 pixels, so x = 20 lies in the filled part and x = 150
    // outside it.
    bar.SetPos(1);
    QImage picture = bar.grab().toImage();
    QColor face = bar.palette().color(QPalette::Button);
    EXPECT_NE(picture.pixelColor(20, 9), face) << "the filled quarter";
    EXPECT_EQ(picture.pixelColor(150, 9), face) << "the rest";
    bar.SetIndeterminate(true);
    picture = bar.grab().toImage();
    EXPECT_NE(picture.pixelColor(150, 9), face) << "stripes over the whole bar";
}

TEST(CMessageTip, SizeAndPlaceOnTheScreen)
{
    QApplication& application = TestApplication();
    (void)application;
    QWidget owner;
    CMessageTip tip(&owner);
    QFontMetrics metrics(tip.font());
    QSize size = tip.MeasureText("Short\nA longer second line");
    // The wider second line sets the width, measured with two blanks added.
    EXPECT_EQ(size.width(), metrics.horizontalAdvance("A longer second line  ") + 14 + 6);

    QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The tip's lower left corner goes to the anchor: 200 - 50 = 150 for the top. An anchor at y =
    // 20 would give -30, which becomes 0, and x = -10 becomes 0 too. Near the right edge the tip
    // moves left until its 80 pixels fit.
    const struct {
        const char* name;
        QPoint anchor;
        QRect expected;
    } cases[] = {
        {"above the control", {100, 200}, QRect(100, 150, 80, 50)},
        {"shifted left at the right edge",
         {screen.width() - 30, 200},
         QRect(screen.width() - 80, 150, 80, 50)},
        {"shifted down at the top edge", {100, 20}, QRect(100, 0, 80, 50)},
        {"never left of the screen", {-10, 200}, QRect(0, 150, 80, 50)},
    };
    for (const auto& test : cases)
        EXPECT_EQ(tip.PlaceWindow(test.anchor, {80, 50}), test.expected) << test.name;
}

TEST(CMessageTip, EnterKeepsItAnyOtherKeyOrPressClosesIt)
{
    QApplication& application = TestApplication();
    (void)application;
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    CMessageTip tip(&owner);
    const struct {
        QEvent* input;
        bool stays;
    } cases[] = {
        {new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier), true},
        {new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier), false},
        {new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                         Qt::RightButton, Qt::NoModifier),
         false},
    };
    for (const auto& test : cases) {
        // Shown again for each input, since an earlier one may have closed it.
        tip.Show(QRect(20, 60, 100, 24), "Enter a number.");
        ASSERT_TRUE(tip.isVisible());
        // The input goes to the owner, not to the tip, which has to notice it there.
        QApplication::sendEvent(&owner, test.input);
        EXPECT_EQ(tip.isVisible(), test.stays) << test.input->type();
        delete test.input;
    }
}

TEST(CPopUpMenuButton, TheMenuOpensAtTheTopRightCorner)
{
    QApplication& application = TestApplication();
    (void)application;
    QWidget window;
    window.move(100, 100);
    CPopUpMenuButton button(nullptr, &window);
    button.setGeometry(10, 20, 30, 24);
    window.show();
    // In the window's coordinates the right edge is 10 + 30 = 40 and the top is 20; mapping to the
    // screen takes in wherever the window really is.
    EXPECT_EQ(button.MenuPosition(), window.mapToGlobal(QPoint(40, 20)));
    EXPECT_FALSE(button.icon().isNull()) << "no caption: the arrow";
}

} // namespace
