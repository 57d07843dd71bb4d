/*
 * Reads a screen's colour depth and cuts child windows out of a region to be painted.
 */
#include "controls/Painting.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>

bool IsTrueColorDisplay(const QWidget* window)
{
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    return screen && screen->depth() > 8;
}

void ExcludeWindowFromRegion(const QWidget* parent, const QWidget* child, QRegion& region)
{
    if (!parent || !child)
        return;
    QRect rectangle;
    if (child->isWindow()) {
        QRect frame = child->frameGeometry();
        rectangle = QRect(parent->mapFromGlobal(frame.topLeft()), frame.size());
    } else {
        rectangle = QRect(parent->mapFromGlobal(child->mapToGlobal(QPoint(0, 0))), child->size());
    }
    // Exclusive-or cuts out only what the region holds: a part of the child outside it is added
    // instead, and a second call for the same child puts the rectangle back.
    region ^= rectangle;
}
