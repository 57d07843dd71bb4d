/*
 * Keeps a window's place and size in four integer settings and works out a first size from the
 * screen. Saving and restoring both use the geometry without the window frame, so the frame's
 * thickness is not added again at each round. The two screen functions serve a window that has no
 * saved place: one computes the size, the other applies it and centres the window.
 */
#include "controls/WindowGeometry.h"

#include "utility/settings/Settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void RestoreWindowGeometry(QWidget& window, const WindowGeometrySettings& settings, QSize firstSize)
{
    const int left = GetSettingInt(settings.left), top = GetSettingInt(settings.top);
    const int width = GetSettingInt(settings.width), height = GetSettingInt(settings.height);
    // One unsaved value rejects all four; the position is then left alone.
    for (int value : {left, top, width, height}) {
        if (value == kWindowGeometryNotSaved) {
            window.resize(firstSize);
            return;
        }
    }
    window.setGeometry(left, top, width, height);
}

void SaveWindowGeometry(const QWidget& window, const WindowGeometrySettings& settings)
{
    const QRect area = window.geometry();
    SetSettingInt(area.x(), settings.left);
    SetSettingInt(area.y(), settings.top);
    SetSettingInt(area.width(), settings.width);
    SetSettingInt(area.height(), settings.height);
}

QSize ShareOfAvailableScreen(const QWidget& window, double widthShare, double heightShare)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return window.sizeHint();
    const QSize area = screen->availableGeometry().size();
    const QSize share(int(area.width() * widthShare), int(area.height() * heightShare));
    // The screen's limit comes last and so wins: half of 1000x700 is 500x350, a minimum of 600x800
    // raises it to 600x800, and the screen cuts that to 600x700.
    return share.expandedTo(window.minimumSize()).boundedTo(area);
}

void PlaceCentredOnScreen(QWidget& window, double widthShare, double heightShare)
{
    const QSize size = ShareOfAvailableScreen(window, widthShare, heightShare);
    window.resize(size);
    if (const QScreen* screen = window.screen())
        window.move(screen->availableGeometry().center() -
                    QPoint(size.width() / 2, size.height() / 2));
}
