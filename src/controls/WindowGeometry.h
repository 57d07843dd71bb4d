// A window's place and size kept in four settings, restored when it opens and saved when it goes.
#pragma once

#include "utility/settings/SettingDescriptor.h"

#include <QSize>

class QWidget;

// The value a position or size setting holds until the window has been closed once.
inline constexpr int kWindowGeometryNotSaved = -32000;

struct WindowGeometrySettings {
    SettingDescriptor left, top, width, height;
};

// Puts the window where it was saved; with any of the four never saved it only takes firstSize.
void RestoreWindowGeometry(QWidget& window, const WindowGeometrySettings& settings, QSize firstSize);
void SaveWindowGeometry(const QWidget& window, const WindowGeometrySettings& settings);

// A first size for a window that was never placed: the given share of the screen's available
// area (the screen the window is on), never below the window's minimum size.
QSize ShareOfAvailableScreen(const QWidget& window, double widthShare, double heightShare);
// Gives the window that share of its screen and centres it there.
void PlaceCentredOnScreen(QWidget& window, double widthShare, double heightShare);
