// The user interface's message pump, as code below the GUI reaches it: long operations that may
// run on the GUI thread (packing a table, converting a table file, waiting for a worker thread)
// run it between their steps so that the windows keep painting and answering. The GUI installs
// its pump at start-up; without one (the engine alone, the tests) running it does nothing. The
// pump itself decides what to do when it is run on a thread other than the GUI's.
#pragma once

#include <functional>

// Installs the pump for the whole process; an empty function removes it.
void SetWaitPump(std::function<void()> pump);

// Runs the installed pump once, on the calling thread.
void RunWaitPump();
