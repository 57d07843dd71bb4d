// A read-only sample text (a message) in which the part a rule or parse field finds is shown on
// a light green background, and which a coloured frame can mark as matching or not. Positions
// count characters of the text as it was set, a "\r\n" line break counting as two. Line breaks
// are never painted, and the user's selection keeps its own colours over the match.
#pragma once

#include <QColor>
#include <QPlainTextEdit>

class CMatchPreviewCtrl : public QPlainTextEdit {
public:
    static inline const QColor matchColor{180, 230, 170};

    explicit CMatchPreviewCtrl(QWidget* parent = nullptr);

    void SetText(const QString& text);
    // A frame of that width and colour around the control; width 0 takes it away.
    void SetFrame(int width, const QColor& color);
    // Highlights `length` characters from `start`; those past the end of the text are ignored.
    void ShowMatch(int start, int length);
    void ClearMatch();

private:
    // The document position of a character of the text as set.
    int DocumentPosition(int index) const;

    QString text_;
};
