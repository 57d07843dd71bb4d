// Where a window lies in the stack of the desktop's windows, and putting it back there, on an X11
// display. The window manager frames each window; the frames are the root's children, bottom first.
#pragma once

#include <optional>

class QWindow;

// Whether `window` lies above `other`; nothing when the display cannot tell (not X11, either
// window not shown).
std::optional<bool> IsAboveOnDisplay(QWindow& window, QWindow& other);

// Asks the window manager to put `window` just above or just below `sibling` (_NET_RESTACK_WINDOW,
// as a pager asks it, so that no focus rule holds it back); does nothing where the display is not
// X11. The window manager carries it out after what it was asked before.
void RestackOnDisplay(QWindow& window, QWindow& sibling, bool above);
