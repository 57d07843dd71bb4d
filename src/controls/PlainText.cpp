#include "controls/PlainText.h"

#include "controls/ArrivingText.h"
#include "controls/MarkNamesFont.h"
#include "utility/text/MarkStandIns.h"

#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <limits>

QString ShownLabelText(const std::string& text)
{
    return QString::fromStdString(ShownText(text, kLabelTextBound));
}

void SetPlainText(QLabel& label, const std::string& text)
{
    label.setTextFormat(Qt::PlainText);
    label.setText(ShownLabelText(text));
}

// Escaped inside a paragraph that keeps blanks and line ends as they are and still wraps.
QString PlainToolTip(const std::string& text)
{
    if (text.empty())
        return {};
    return "<p style=\"white-space:pre-wrap\">" + ShownLabelText(text).toHtmlEscaped() + "</p>";
}

namespace {

// What the box read right after it was given the stored text: the box may have cut it (a line
// edit's maximum length) or changed its spaces (a text document's non-breaking ones), and that
// is no edit of the person's. Beside it the stored text itself, which the box stands for.
constexpr const char* kGivenText = "storedTextAsGiven";
constexpr const char* kStoredText = "storedText";

template <typename Edit> void Remember(Edit& edit, const QString& given, const std::string& stored)
{
    edit.setProperty(kGivenText, given);
    edit.setProperty(kStoredText, QByteArray::fromStdString(stored));
}

// Compared with what the box showed rather than read from its modified flag: a box that its page
// sets anew counts as changed, and one typed back to what it showed gives the stored text again,
// bytes that are not UTF-8 among them.
template <typename Edit> std::string EditedOrStored(const Edit& edit, const QString& text)
{
    if (text == edit.property(kGivenText).toString())
        return edit.property(kStoredText).toByteArray().toStdString();
    return WithoutMarkStandIns(text.toStdString());
}

constexpr const char* kPrepared = "preparedForStoredText";

// What a box copies or cuts to the clipboard, or selects into the X11 selection, carries each
// direction character itself: a stand-in means nothing to another program. Only what the box
// with the keyboard put there is changed, right after; the program's boxes take the characters
// back in as stand-ins.
void PutMarksWhereTextLeavesBoxes()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const auto putMarks = [clipboard](QClipboard::Mode mode) {
        const QWidget* focus = QApplication::focusWidget();
        if (!focus || !focus->property(kPrepared).toBool())
            return;
        QMetaObject::invokeMethod(
            clipboard,
            [clipboard, mode] {
                const std::string text = clipboard->text(mode).toStdString();
                const std::string marks = WithoutMarkStandIns(text);
                if (marks != text)
                    clipboard->setText(QString::fromStdString(marks), mode);
            },
            Qt::QueuedConnection);
    };
    QObject::connect(clipboard, &QClipboard::dataChanged, clipboard,
                     [putMarks] { putMarks(QClipboard::Clipboard); });
    QObject::connect(clipboard, &QClipboard::selectionChanged, clipboard,
                     [putMarks] { putMarks(QClipboard::Selection); });
}

// A line edit draws its stand-ins with its own font, which lists the names' font; a text box only
// its stand-ins, which keeps a long paragraph as quick to lay out as in any box.
void DrawMarkNames(QLineEdit& edit)
{
    edit.setFont(WithMarkNames(edit.font()));
}
void DrawMarkNames(QPlainTextEdit& edit)
{
    DrawMarkNamesIn(edit);
}

// How the box draws the names and its watch for arriving characters, given once; the watch of
// the clipboard, once for all boxes.
template <typename Edit> QString BoxText(Edit& edit, const std::string& stored)
{
    if (!edit.property(kPrepared).toBool()) {
        static const bool clipboardWatched = (PutMarksWhereTextLeavesBoxes(), true);
        (void)clipboardWatched;
        edit.setProperty(kPrepared, true);
        DrawMarkNames(edit);
        NameArrivingMarks(edit);
    }
    return QString::fromStdString(WithMarkStandIns(stored));
}

} // namespace

void ShowStoredText(QLineEdit& edit, const std::string& stored)
{
    const QString text = BoxText(edit, stored);
    if (text.size() > edit.maxLength()) // an edit keeps all of a longer stored text
        edit.setMaxLength(std::numeric_limits<int>::max());
    edit.setText(text);
    Remember(edit, edit.text(), stored);
}

void ShowStoredText(QPlainTextEdit& edit, const std::string& stored)
{
    const QString text = BoxText(edit, stored);
    edit.setPlainText(text);
    Remember(edit, edit.toPlainText(), stored);
}

std::string EditedText(const QLineEdit& edit)
{
    return EditedOrStored(edit, edit.text());
}

std::string EditedText(const QPlainTextEdit& edit)
{
    return EditedOrStored(edit, edit.toPlainText());
}
