// The job daemon thread's pass over the registry's stores: every job takes its lists' outgoing
// accounts, the job manager takes the retry settings, the broadcasts that have fallen due are
// dispatched and the outgoing scheduler ticks once.
#pragma once

#include "enginethreads/SideThreads.h"

class EngineRegistry;

// One pass; the first step that fails ends it and its error reaches the caller.
void RunRegistryJobDaemonPass(EngineRegistry& registry);

// The pass bound to the registry, for the job daemon thread.
JobDaemonPass MakeRegistryJobDaemonPass(EngineRegistry& registry);

// Registers the broadcast dispatcher and scheduler unless a caller registered its own. Kept out of
// the assembly's own file: the dispatcher's headers cannot share a file with the main thread's.
void EnsureBroadcastStores(EngineRegistry& registry);
