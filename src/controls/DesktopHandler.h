// Handing a file, folder or page to the desktop's default application through xdg-open (no
// shell). xdg-open's exit status says whether a program took it; QDesktopServices only says
// whether xdg-open started, so a desktop without a browser or editor would fail unsaid.
#pragma once

#include <QUrl>

#include <functional>

// Starts xdg-open for the address and returns at once; `failed` runs later on the GUI thread
// when xdg-open cannot start or says that nothing opened the address. xdg-open may wait for the
// program it started, so its end is awaited without blocking; a program still open when this
// one exits keeps running.
void OpenWithDesktopHandler(const QUrl& address, std::function<void()> failed);
