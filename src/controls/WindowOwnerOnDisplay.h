// Telling the window manager which window a window belongs to (WM_TRANSIENT_FOR), so that it keeps
// the window in front of its owner and of the owner's own owners. Qt tells it only for dialogs and
// tool windows, as they show; a window of its own that comes to belong to a dialog later tells it
// here.
#pragma once

class QWindow;

// Names `owner` as the owner of `window`, or none (the window stands alone), on an X11 display;
// does nothing elsewhere, or while either has no native window. Showing `window` again clears it.
void SetWindowOwnerOnDisplay(QWindow& window, QWindow* owner);
