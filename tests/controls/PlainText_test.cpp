#include "controls/PlainText.h"

#include "HostileTexts.h"
#include "QtTestApplication.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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

// An edit box over a stored text shows its direction controls by their code points, whole, and
// gives the stored bytes back until the person changes it: a text longer than a line edit takes,
// bytes that are not UTF-8 and spaces a text document changes go back as they were. After an
// edit it gives the controls the person left alone as the characters, asked once or again.
TEST(PlainText, EditBoxesShowStoredTextNamedAndGiveItBackUnlessEdited)
{
    const std::string reversed = "Invoice \xE2\x80\xAEgpj.exe";
    const std::string stored[] = {reversed, std::string(40000, 'x'), "bad \xFF byte",
                                  "a\u00A0b\nline two"};
    QLineEdit line;
    QPlainTextEdit plain;
    for (const std::string& text : stored) {
        ShowStoredText(line, text);
        ShowStoredText(plain, text);
        EXPECT_EQ(EditedText(line), text);
        EXPECT_EQ(EditedText(plain), text);
    }
    ShowStoredText(line, reversed);
    ShowStoredText(plain, reversed + "\nmore");
    EXPECT_EQ(line.text().toStdString(), "Invoice <U+202E>gpj.exe");
    EXPECT_EQ(plain.toPlainText().toStdString(), "Invoice <U+202E>gpj.exe\nmore");
    line.setText(line.text() + "!");
    plain.setPlainText("Invoice <U+202E>gpj.exe\n<U+202E>more");
    for (int asked = 0; asked < 2; ++asked) {
        EXPECT_EQ(EditedText(line), reversed + "!");
        EXPECT_EQ(EditedText(plain), reversed + "\n<U+202E>more");
    }
    plain.setPlainText("typed");
    EXPECT_EQ(EditedText(plain), "typed");
}

} // namespace
