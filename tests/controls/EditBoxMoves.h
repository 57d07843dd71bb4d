// The moves of a person in an edit box, the same for a line edit and a text edit, for the tests
// that run one case through both.
#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

inline void Place(QLineEdit& box, int at)
{
    box.setCursorPosition(at);
}
inline void Place(QPlainTextEdit& box, int at)
{
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(at);
    box.setTextCursor(cursor);
}
inline void Select(QLineEdit& box, int from, int to)
{
    box.setSelection(from, to - from);
}
inline void Select(QPlainTextEdit& box, int from, int to)
{
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    box.setTextCursor(cursor);
}
inline QString Text(const QLineEdit& box)
{
    return box.text();
}
inline QString Text(const QPlainTextEdit& box)
{
    return box.toPlainText();
}
inline Qt::KeyboardModifiers EndModifier(const QLineEdit&)
{
    return Qt::NoModifier;
}
inline Qt::KeyboardModifiers EndModifier(const QPlainTextEdit&)
{
    return Qt::ControlModifier; // End alone goes to the end of the line
}
inline void Replace(QLineEdit& box, const QString& text)
{
    box.setText(text);
}
inline void Replace(QPlainTextEdit& box, const QString& text)
{
    box.setPlainText(text);
}
inline QWidget* DropTarget(QLineEdit& box)
{
    return &box;
}
inline QWidget* DropTarget(QPlainTextEdit& box)
{
    return box.viewport();
}

inline void Keys(QWidget& box, const QKeySequence& keys)
{
    QTest::keySequence(&box, keys);
}

// Text dragged in from another box, dropped at the start of this one.
inline void Drop(QWidget* target, const QString& text)
{
    QMimeData dragged;
    dragged.setText(text);
    const QPointF start(2, 8);
    QDragEnterEvent enter(start.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(start.toPoint(), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QDropEvent drop(start, Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
}
