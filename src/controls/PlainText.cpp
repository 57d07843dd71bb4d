#include "controls/PlainText.h"

#include <QLabel>

void SetPlainText(QLabel& label, const std::string& text)
{
    label.setTextFormat(Qt::PlainText);
    label.setText(QString::fromStdString(ShownText(text, kLabelTextBound)));
}

// Escaped inside a paragraph that keeps blanks and line ends as they are and still wraps.
QString PlainToolTip(const std::string& text)
{
    if (text.empty())
        return {};
    return "<p style=\"white-space:pre-wrap\">" +
           QString::fromStdString(ShownText(text, kLabelTextBound)).toHtmlEscaped() + "</p>";
}
