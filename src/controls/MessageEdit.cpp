/*
 * Keeps pasted and dropped text plain and lets a tab be typed. Keys pass through keyPressEvent,
 * which handles Tab and Ctrl+V itself and leaves the rest to QPlainTextEdit; drops and the base
 * class's own paste arrive in insertFromMimeData. A right click builds a fresh menu, so that its
 * items match the selection, undo stack and clipboard of that moment.
 */
#include "controls/MessageEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

CMessageEdit::CMessageEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(false);
}

void CMessageEdit::PastePlainText()
{
    const QString text = QApplication::clipboard()->text();
    // Inserting an empty text would still delete the selection, so a clipboard without text leaves
    // the box alone.
    if (!text.isEmpty())
        insertPlainText(text);
}

void CMessageEdit::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText())
        insertPlainText(source->text());
}

void CMessageEdit::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (event->key() == Qt::Key_Tab && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        insertPlainText("\t");
        return;
    }
    // With Shift or Alt held as well, the key goes on to the base class.
    if (event->key() == Qt::Key_V && (modifiers & Qt::ControlModifier) &&
        !(modifiers & (Qt::ShiftModifier | Qt::AltModifier))) {
        PastePlainText();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMenu* CMessageEdit::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName("messageEditMenu");
    const bool selected = textCursor().hasSelection();
    const auto add = [menu](const char* name, const QString& text, bool enabled, auto action) {
        QAction* item = menu->addAction(text, action);
        item->setObjectName(name);
        item->setEnabled(enabled);
    };
    add("undo", "&Undo\tCtrl+Z", document()->isUndoAvailable(), [this] { undo(); });
    menu->addSeparator();
    add("cut", "Cu&t\tCtrl+X", selected, [this] { cut(); });
    add("copy", "&Copy\tCtrl+C", selected, [this] { copy(); });
    add("paste", "&Paste\tCtrl+V", canPaste(), [this] { PastePlainText(); });
    add("delete", "&Delete\tDel", selected, [this] { textCursor().removeSelectedText(); });
    return menu;
}

void CMessageEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
