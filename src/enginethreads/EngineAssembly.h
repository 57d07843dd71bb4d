// Puts the process's engine together at start-up: the foundation's hooks that the engine owns
// (placeholder delimiters, thread numbers in log lines, the support address), the built-in rule
// sets, the reader of the click-tracking links behind the messages' link variables, the incoming
// mail manager's, the send daemon's and the job store's stores in the registry, and the engine
// thread list with the main engine thread, whose cycle runs dial-up, download, processing,
// follow-ups and removal and whose side threads send and run the job daemon's passes. The GUI's
// hooks (wait pump, message box, log-line hook) are the application shell's to add.
#pragma once

#include "enginethreads/MainThreadImpl.h"
#include "enginethreads/SideThreads.h"

class EngineRegistry;

// Once, before the registry's context is first used. `jobDaemonPass` is one pass of the job
// daemon thread (account synchronisation, retry settings, due broadcasts, scheduler tick), made
// by the job store's owner; without it the pass runs over the registry's stores (and the
// broadcast stores are registered when nobody registered them). `jobStore` connects the main
// engine thread to the job store's signals and keeps its pending mail in step with the data;
// what it leaves out is taken from the registry's job store when the thread is made, and
// without a display-name reader the names come from the send daemon's accounts.
void InstallEngine(EngineRegistry& registry, JobDaemonPass jobDaemonPass = {},
                   EngineJobStoreHooks jobStore = {});

// The send loop over the registry's send daemon and lists, with the process's one sent-message
// handler.
bool RunRegistrySendLoop(EngineRegistry& registry, bool continuous);
