// The splash window shown while start-up runs. Qt draws widgets on the GUI thread only, so the
// splash lives there too and start-up lets it paint between its steps. The application object
// owns it: a widget must go before the application object does.
#pragma once

#include <memory>

class QSplashScreen;
class QWidget;

// The shown splash window; null when there is no screen to show it on or it did not show.
std::unique_ptr<QSplashScreen> ShowSplash();
// Closes the splash, giving the focus to `successor` when there is one; nothing when no splash
// is shown.
void CloseSplash(std::unique_ptr<QSplashScreen>& splash, QWidget* successor);
