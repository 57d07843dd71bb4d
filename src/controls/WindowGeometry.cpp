#include "controls/WindowGeometry.h"

#include "utility/settings/Settings.h"

#include <QWidget>

void RestoreWindowGeometry(QWidget& window, const WindowGeometrySettings& settings, QSize firstSize)
{
    const int left = GetSettingInt(settings.left), top = GetSettingInt(settings.top);
    const int width = GetSettingInt(settings.width), height = GetSettingInt(settings.height);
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
