#include "jobdaemon/Signals.h"

#include "utility/log/DebugTrace.h"

namespace JobDaemon {

// The members end in the reverse order of their declaration, each disconnecting its handlers.
Signals::~Signals()
{
    DebugTraceLocation();
    DebugTrace("~Signals\n");
}

} // namespace JobDaemon
