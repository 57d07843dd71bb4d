// The error of the job store: a standard runtime error with a fixed English text. It is declared
// with the outgoing queue in the engine, which raises it too.
#pragma once

#include "engine/JobDaemonException.h"
