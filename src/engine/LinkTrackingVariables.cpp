#include "engine/LinkTrackingVariables.h"

#include "utility/log/Log.h"

#include <exception>
#include <mutex>

namespace {

std::mutex setterMutex; // guards setter
LinkTrackingVariablesSetter setter;

LinkTrackingVariablesSetter CurrentSetter()
{
    std::lock_guard lock(setterMutex);
    return setter;
}

} // namespace

void SetLinkTrackingVariablesSetter(LinkTrackingVariablesSetter newSetter)
{
    std::lock_guard lock(setterMutex);
    setter = std::move(newSetter);
}

void SetLinkTrackingVariables()
{
    LinkTrackingVariablesSetter current = CurrentSetter();
    if (!current)
        return;
    try {
        current();
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Debug, "Tracking links are left out of this message: %s\n",
                 error.what());
    } catch (...) {
        WriteLog(LogLevel::Debug, "Tracking links are left out of this message.\n");
    }
}
