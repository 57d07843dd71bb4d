#include "controls/PlainText.h"

#include <QLabel>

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
