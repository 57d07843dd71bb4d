#include "controls/CharacterLimit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <algorithm>

namespace {

class CharacterLimitValidator : public QValidator {
public:
    CharacterLimitValidator(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}

    State validate(QString& input, int& /*position*/) const override
    {
        return CharacterCount(input) <= limit_ ? Acceptable : Invalid;
    }

private:
    int limit_;
};

// The start of the last `count` characters of text[from, end), never inside a surrogate pair.
int StartOfLastCharacters(const QString& text, int from, int end, int count)
{
    int start = end;
    for (; count > 0 && start > from; --count) {
        --start;
        if (start > from && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            --start;
    }
    return start;
}

} // namespace

int CharacterCount(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    return count;
}

void LimitCharacters(QLineEdit& box, int limit)
{
    // Room for every character outside the Basic Multilingual Plane; the validator counts.
    box.setMaxLength(2 * limit);
    box.setValidator(new CharacterLimitValidator(limit, &box));
}

void LimitCharacters(QPlainTextEdit& box, int limit)
{
    QTextDocument* document = box.document();
    QObject::connect(document, &QTextDocument::contentsChange, &box,
                     [&box, document, limit](int position, int /*removed*/, int added) {
                         if (added <= 0)
                             return;
                         const QString text = box.toPlainText();
                         const int excess = CharacterCount(text) - limit;
                         if (excess <= 0)
                             return;
                         // What was just put in ends the change; its last characters go.
                         const int end = std::min(position + added, static_cast<int>(text.size()));
                         QTextCursor cursor(document);
                         cursor.setPosition(StartOfLastCharacters(text, position, end, excess));
                         cursor.setPosition(end, QTextCursor::KeepAnchor);
                         cursor.removeSelectedText();
                     });
}
