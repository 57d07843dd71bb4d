// The request that the whole program end now (SIGTERM, SIGINT, SIGHUP: the session ending, Ctrl+C,
// the terminal closing). Set from a signal handler; read by any thread. What waits on the
// outside world checks it and gives up at once: a web request in flight is abandoned, and a
// message box is not shown (its default answer is taken and logged), so that nothing holds the
// exit sequence while the session waits for the program to go.
#pragma once

// Async-signal-safe.
void RequestProgramEnd() noexcept;
bool ProgramEndRequested() noexcept;
