// A piece of work that would block the GUI thread (a network request, a large file) runs on a
// worker thread while the GUI thread keeps the wait window and the other windows answering.
#pragma once

#include <functional>

// Runs `work` on a new thread and returns once it has ended, pumping the wait window's events
// meanwhile; what the work threw is thrown on here. The work must not touch a widget: it reports
// through the progress service, which hands its calls to the GUI thread.
void RunWorkerWhilePumping(const std::function<void()>& work);
