// Whether a program shows a window on the desktop, for a caller that started it and cannot tell
// from its process alone whether it is working or stuck (a browser that a desktop handler waits
// for, against a handler that hangs).
#pragma once

#include <sys/types.h>

// True when a window the window manager lists (_NET_CLIENT_LIST) belongs to a process of the
// session `session` (by its _NET_WM_PID). False where that cannot be known: no X11 display, no
// window manager, or a window that names no process.
bool SessionShowsAWindow(pid_t session);
