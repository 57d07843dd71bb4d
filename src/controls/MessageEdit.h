// CMessageEdit: the box in which the message editor shows a plain-text message. Tab types a tab
// instead of moving the focus, and paste (Ctrl+V and the context menu) takes only the
// clipboard's plain text, so no formatting or picture enters the message. Its context menu holds
// Undo, Cut, Copy, Paste and Delete, each enabled only when it can act.
#pragma once

#include <QPlainTextEdit>

class QMenu;

class CMessageEdit : public QPlainTextEdit {
public:
    explicit CMessageEdit(QWidget* parent = nullptr);

    // Replaces the selection by the clipboard's plain text.
    void PastePlainText();
    // The context menu as it would open now (owned by the caller).
    QMenu* CreateContextMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
};
