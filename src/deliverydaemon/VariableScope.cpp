/*
 * Saves the thread's merge variables for a scope; the base constructor pushes before
 * FreshVariables clears, so the pop undoes the clearing too.
 */
#include "deliverydaemon/VariableScope.h"

#include "datalayer/MergeVariables.h"
#include "utility/log/Log.h"

#include <exception>

SavedVariables::SavedVariables()
{
    PushVariables();
}

SavedVariables::~SavedVariables()
{
    try {
        PopVariables();
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error, "Restoring the merge variables failed: %s\n", error.what());
    }
}

FreshVariables::FreshVariables()
{
    ClearVariables();
}
