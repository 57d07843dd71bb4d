#include "controls/PlainText.h"

#include "HostileTexts.h"
#include "QtTestApplication.h"

#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

namespace {

QLabel* ShownToolTip()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* tip = qobject_cast<QLabel*>(window); tip && tip->isVisible() &&
                                                       window->inherits("QTipLabel"))
            return tip;
    return nullptr;
}

// A label and a tooltip show outside text as it reads, and neither loads a picture it names.
TEST(PlainText, LabelsAndTooltipsShowOutsideTextAsItReads)
{
    FifoWatch picture;
    QWidget window;
    window.resize(400, 200);
    auto* label = new QLabel(&window);
    window.show();
    for (const HostileText& hostile : HostileTexts(picture.Path())) {
        SCOPED_TRACE(hostile.name);
        SetPlainText(*label, hostile.text);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text().toStdString(), hostile.shown);
        window.grab();

        QToolTip::showText(window.mapToGlobal(QPoint(10, 10)), PlainToolTip(hostile.text),
                           &window);
        QLabel* tip = ShownToolTip();
        ASSERT_NE(tip, nullptr);
        tip->grab();
        QTextDocument read;
        read.setHtml(tip->text());
        EXPECT_EQ(read.toPlainText().toStdString(), hostile.shown);
        QToolTip::hideText();
    }
    EXPECT_EQ(PlainToolTip(""), QString()); // no tooltip at all
    EXPECT_EQ(picture.Readers(), 0);
}

} // namespace
