// SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in a terminal, the terminal closing)
// end the program in order: the request reaches the GUI thread, which leaves its event loops, and
// the exit sequence runs in full. The request is also recorded at once (ProgramEndRequested), so
// that start-up stops between its steps and nothing waits on the network or on a message box.
#pragma once

class QObject;

// Once, after the application object exists; `parent` owns the notifier.
void HandleTerminationSignals(QObject* parent);
