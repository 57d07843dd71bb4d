#include "engine/ServerStatus.h"

#include <mutex>
#include <utility>

namespace {

std::mutex sinkMutex; // guards installedSink
std::shared_ptr<IServerStatusSink> installedSink;

std::shared_ptr<IServerStatusSink> CurrentSink()
{
    std::lock_guard lock(sinkMutex);
    return installedSink;
}

} // namespace

std::shared_ptr<IServerStatusSink> SetServerStatusSink(std::shared_ptr<IServerStatusSink> sink)
{
    std::lock_guard lock(sinkMutex);
    return std::exchange(installedSink, std::move(sink));
}

// The sink is called outside the lock, so a sink that is replaced meanwhile still finishes the
// call it was given (the shared pointer keeps it alive).
bool PostServerStatus(int code, int value)
{
    std::shared_ptr<IServerStatusSink> sink = CurrentSink();
    if (!sink)
        return false;
    sink->OnServerStatus(code, value);
    return true;
}

bool PostServerStatus(ServerStatus status, int value)
{
    return PostServerStatus(static_cast<int>(status), value);
}
