/*
 * Shows read-only text and highlights one match, given as a start and length in the string passed
 * to SetText. That string is kept beside the document because the two count line breaks
 * differently; ShowMatch walks the string and converts each position through DocumentPosition.
 */
#include "controls/MatchPreviewCtrl.h"

#include <QTextBlock>
#include <QTextCursor>

CMatchPreviewCtrl::CMatchPreviewCtrl(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void CMatchPreviewCtrl::SetText(const QString& text)
{
    ClearMatch();
    text_ = text;
    setPlainText(text);
}

void CMatchPreviewCtrl::SetFrame(int width, const QColor& color)
{
    if (width <= 0) {
        setStyleSheet({});
        return;
    }
    setStyleSheet(QString("QPlainTextEdit { border: %1px solid %2; }").arg(width).arg(color.name()));
}

// The document keeps one separator per line break, where the text may hold "\r\n".
int CMatchPreviewCtrl::DocumentPosition(int index) const
{
    int position = 0;
    for (int i = 0; i < index && i < text_.size(); ++i) {
        // The pair counts once, at its '\n': in "a\r\nb" the 'b' has index 3 but document position
        // 2.
        if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n')
            continue;
        ++position;
    }
    return position;
}

void CMatchPreviewCtrl::ShowMatch(int start, int length)
{
    QList<QTextEdit::ExtraSelection> selections;
    // A negative length counts as zero, and a match running past the text is cut at its end.
    const int end = std::min<qsizetype>(start + std::max(length, 0), text_.size());
    // One piece per run of characters between line breaks.
    int pieceStart = -1;
    auto closePiece = [&](int pieceEnd) {
        if (pieceStart < 0)
            return;
        QTextEdit::ExtraSelection selection;
        selection.format.setBackground(matchColor);
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(DocumentPosition(pieceStart));
        selection.cursor.setPosition(DocumentPosition(pieceEnd), QTextCursor::KeepAnchor);
        selections.append(selection);
        pieceStart = -1;
    };
    for (int i = std::max(start, 0); i < end; ++i) {
        // In "ab\r\ncd" a match of all six characters gives the pieces 0 to 2 and 4 to 6; the '\n'
        // finds no open piece and adds nothing.
        if (text_[i] == '\r' || text_[i] == '\n')
            closePiece(i);
        else if (pieceStart < 0)
            pieceStart = i;
    }
    closePiece(end);
    setExtraSelections(selections);
}

void CMatchPreviewCtrl::ClearMatch()
{
    setExtraSelections({});
}
