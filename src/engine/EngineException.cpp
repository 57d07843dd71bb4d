/*
 * Turns the exception in flight into a log line and a cycle result. The entry point rethrows it to
 * learn its type, and framework errors then pass a second step that looks at the engine's state
 * before the error itself.
 */
#include "engine/EngineException.h"

#include "engine/RunFlags.h"

#include "datalayer/Validation.h"
#include "utility/files/FileException.h"
#include "utility/log/Log.h"
#include "utility/runtime/ZqkException.h"

#include <exception>

namespace {

void LogFatal(const std::string& prefix, const std::string& message)
{
    WriteLog(LogLevel::Fatal, "%s: %s", prefix.c_str(), message.c_str());
}

CycleResult HandleFrameworkException(const std::string& prefix, const std::exception& error)
{
    // The order decides: with the list store changed and a stop requested at once, the result is
    // RunAgain. In neither case does the exception's own text reach the log.
    if (DataLayer::IsAnyInvalid()) {
        WriteLog(LogLevel::Info, "Restarting to apply the configuration changes.\n");
        return CycleResult::RunAgain;
    }
    if (IsAborted()) {
        WriteLog(LogLevel::Error, "User cancel");
        return CycleResult::Completed;
    }
    std::string message = ExceptionErrorText(&error);
    if (message.empty())
        WriteLog(LogLevel::Fatal, "%s", prefix.c_str());
    else
        LogFatal(prefix, message);
    return CycleResult::Failed;
}

} // namespace

CycleResult HandleEngineException(const std::string& prefix)
{
    // With no active exception the bare throw below would end the process.
    if (!std::current_exception()) {
        LogFatal(prefix, "Unknown exception");
        return CycleResult::Failed;
    }
    try {
        // The first matching handler wins, so the two framework types stand before their base,
        // std::exception.
        throw;
    } catch (const CZqkException& error) {
        return HandleFrameworkException(prefix, error);
    } catch (const FileException& error) {
        return HandleFrameworkException(prefix, error);
    } catch (const std::exception& error) {
        LogFatal(prefix, error.what());
    } catch (...) {
        LogFatal(prefix, "Unknown exception");
    }
    return CycleResult::Failed;
}
