// Where a window lies in the stack of the desktop's windows, putting it back there, and bringing a
// window to the keyboard, on an X11 display. The window manager frames each window; the frames are
// the root's children, bottom first.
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

// Asks the window manager to give `window` the keyboard (_NET_ACTIVE_WINDOW, as Qt asks it, in
// Qt's own hearing); false where the display is not X11. Qt takes the window for active as it hears
// the request, also when the window has had the keyboard on the display all along, which no focus
// event then tells it. (QWindow::requestActivate sets the keyboard itself, unheard, while a window
// that Qt takes for active belongs to `window`.)
bool ActivateOnDisplay(QWindow& window);
