// The splash window shown while start-up runs. Qt draws widgets on the GUI thread only, so the
// splash lives there too and start-up lets it paint between its steps.
#pragma once

class QWidget;

// True when the splash window is shown.
bool ShowSplash();
// Closes the splash, giving the focus to `successor`; nothing when no splash is shown.
void CloseSplash(QWidget* successor);
