/*
 * Moves plain text between UTF-8 strings and the Qt clipboard, and reports by a bool whether there
 * was anything to move.
 */
#include "messageeditor/ClipboardText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

bool CopyTextToClipboard(const char* text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!text || !clipboard)
        return false;
    clipboard->setText(QString::fromUtf8(text));
    return true;
}

bool GetClipboardText(std::string& text)
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    // On this path `text` keeps its old value.
    if (!data || !data->hasText())
        return false;
    text = data->text().toStdString();
    return true;
}
