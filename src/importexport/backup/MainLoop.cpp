/*
 * Passes the stop, the restart and the running check on to the engine. A failure thrown while
 * stopping ends in an error box and false, whereas one thrown by the restart goes on to the
 * caller.
 */
#include "importexport/backup/MainLoop.h"

#include "engine/EngineThreads.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/MessageBox.h"

#include <exception>
#include <string>

namespace {

constexpr const char* kErrorSource = "DataArchiveDialog";
constexpr std::size_t kLongestShownError = 1024;

} // namespace

bool CMainLoop::Stop()
{
    try {
        GetEngine().StopAll(true);
        return true;
    } catch (const std::exception& error) {
        std::string text = error.what();
        if (text.empty())
            text = InternalErrorTextAt(kErrorSource, 182);
        ShowMessage(nullptr, text.substr(0, kLongestShownError), MB_ICONERROR);
    } catch (...) {
        ShowMessage(nullptr, InternalErrorTextAt(kErrorSource, 191), MB_ICONERROR);
    }
    return false;
}

bool CMainLoop::Start()
{
    GetEngine().Restart(true);
    return true;
}

bool CMainLoop::IsRunning()
{
    // The check for an engine comes first, so GetEngine is not called without one.
    return EngineExists() && GetEngine().IsAnyRunning();
}
