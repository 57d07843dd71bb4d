/*
 * Checks that a row of named controls is laid out left to right like one line of text. AddControls
 * finds the controls by object name among the dialog's direct children, and Arrange then places
 * each one after its predecessor. Labels and buttons are sized to their captions in the dialog's
 * font, other controls keep their size, and each control keeps its own top edge.
 */
#include "controls/ControlsRow.h"

#include "QtTestApplication.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class ControlsRowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A size in pixels does not depend on the screen's resolution. The font family still may
        // differ between machines, so expected widths come from QFontMetrics and not from fixed
        // numbers.
        QFont font = dialog.font();
        font.setPixelSize(17);
        dialog.setFont(font);
    }

    template <typename Control>
    Control* Add(const char* name, const QString& caption, QRect geometry)
    {
        auto* control = new Control(caption, &dialog);
        control->setObjectName(name);
        control->setGeometry(geometry);
        return control;
    }

    QApplication& application = TestApplication(); // before any widget
    QWidget dialog;
};

} // namespace

TEST_F(ControlsRowTest, LabelButtonLabelReadAsOneLine)
{
    auto* before = Add<QLabel>("before", "Click", QRect(12, 30, 200, 40));
    auto* link = Add<QPushButton>("link", "here, please", QRect(300, 31, 50, 10));
    auto* after = Add<QLabel>("after", "to go on.", QRect(5, 29, 3, 3));
    // The control's own font is not what counts: the row reads in the dialog's font.
    QFont otherFont = dialog.font();
    otherFont.setPixelSize(40);
    link->setFont(otherFont);

    CControlsRow row(&dialog);
    row.AddControls({"before", "link", "after"});
    row.Arrange();

    QFontMetrics metrics(dialog.font());
    int height = metrics.height();
    // Captions of equal width would hide a row that measured the wrong one.
    ASSERT_NE(metrics.horizontalAdvance("Click"), metrics.horizontalAdvance("here, please"));
    EXPECT_EQ(before->geometry(), QRect(12, 30, metrics.horizontalAdvance("Click") + 1, height));
    // QRect::right() is left + width - 1, so adding 2 leaves one free pixel: a label at 12 that is
    // 41 wide ends at 52, and the next control starts at 54.
    EXPECT_EQ(link->geometry(), QRect(before->geometry().right() + 2, 31,
                                      metrics.horizontalAdvance("here, please") + 11, height));
    EXPECT_EQ(after->geometry(), QRect(link->geometry().right() + 2, 29,
                                       metrics.horizontalAdvance("to go on.") + 1, height));
}

TEST_F(ControlsRowTest, OtherControlsKeepTheirSizeButFollow)
{
    auto* label = Add<QLabel>("label", "Name:", QRect(10, 10, 100, 20));
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("edit");
    edit->setGeometry(400, 12, 77, 23);

    CControlsRow row(&dialog);
    row.AddControls({"label"});
    // Names from separate calls join the same row, in the order of the calls.
    row.AddControls({"edit"});
    row.Arrange();

    EXPECT_EQ(edit->geometry(), QRect(label->geometry().right() + 2, 12, 77, 23));
}

TEST_F(ControlsRowTest, SingleControlIsUntouchedAndUnknownNamesAreRefused)
{
    auto* label = Add<QLabel>("alone", "A rather long caption", QRect(10, 10, 5, 5));
    CControlsRow row(&dialog);
    row.AddControls({"alone"});
    row.Arrange();
    EXPECT_EQ(label->geometry(), QRect(10, 10, 5, 5));

    // The known name comes first on purpose of the check: had it been added before "missing" was
    // refused, the row would hold two entries and the next Arrange would resize the label.
    EXPECT_THROW(row.AddControls({"alone", "missing"}), std::runtime_error);
    row.Arrange();
    EXPECT_EQ(label->geometry(), QRect(10, 10, 5, 5)) << "a refused list adds nothing";

    QWidget box(&dialog);
    auto* nested = new QLabel("nested", &box);
    nested->setObjectName("nested");
    EXPECT_THROW(row.AddControls({"nested"}), std::runtime_error) << "direct children only";
}
