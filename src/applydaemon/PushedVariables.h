// The calling thread's merge variables saved for the life of the object and restored when it
// ends, also when an exception leaves the scope: what a rule step sets in between stays private
// to the step.
#pragma once

#include "datalayer/MergeVariables.h"

namespace ApplyDaemon {

class PushedVariables {
public:
    PushedVariables() { PushVariables(); }
    ~PushedVariables() { PopVariables(); }
    PushedVariables(const PushedVariables&) = delete;
    PushedVariables& operator=(const PushedVariables&) = delete;
};

} // namespace ApplyDaemon
