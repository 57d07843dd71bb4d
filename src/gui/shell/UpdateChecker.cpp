/*
 * Start launches a thread that fetches once, then offers the result until a callback takes it or
 * Stop ends the wait. A result once taken ends the thread. No lock guards the thread object, so
 * Start and Stop must not overlap.
 */
#include "gui/shell/UpdateChecker.h"

namespace {

constexpr const char* kAgent = "Vemlo Updater";

} // namespace

UpdateChecker::UpdateChecker(std::string pageAddress, int buildNumber, DownloadTimeouts timeouts,
                             std::chrono::milliseconds offerInterval)
    : pageAddress_(std::move(pageAddress)), buildNumber_(buildNumber), timeouts_(timeouts),
      offerInterval_(offerInterval)
{
}

UpdateChecker::~UpdateChecker()
{
    Stop();
}

void UpdateChecker::Start(Callback callback)
{
    if (IsRunning()) {
        SetCallback(std::move(callback));
        return;
    }
    // A check that ended by itself leaves its thread joinable, and assigning over a joinable
    // std::thread terminates the program.
    if (thread_.joinable())
        thread_.join();
    stop_ = false;
    SetCallback(std::move(callback));
    running_ = true;
    thread_ = std::thread([this] { ThreadMain(); });
}

void UpdateChecker::Stop()
{
    {
        // Under the mutex, the flag cannot change between the thread's test of it and its sleep,
        // where the notify would be missed.
        std::lock_guard lock(wakeMutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void UpdateChecker::SetCallback(Callback callback)
{
    std::lock_guard lock(callbackMutex_);
    callback_ = std::move(callback);
}

std::string UpdateChecker::BuildQuery() const
{
    return pageAddress_ + "?rev=" + std::to_string(buildNumber_) + "&full=yes&app=Pursuivo";
}

void UpdateChecker::ThreadMain()
{
    available_ = false;
    if (!stop_) {
        std::string answer;
        // A failed fetch (no network, an HTTP error, a time-out) counts as no update.
        available_ = DownloadUrlToString(kAgent, BuildQuery(), answer, timeouts_, &stop_) &&
                     answer != "no";
        // A stop during the fetch skips this loop, so an abandoned fetch is not offered as no
        // update.
        while (!stop_) {
            {
                std::lock_guard lock(callbackMutex_);
                if (callback_ && callback_(available_))
                    break;
            }
            std::unique_lock lock(wakeMutex_);
            wake_.wait_for(lock, offerInterval_, [this] { return stop_.load(); });
        }
    }
    running_ = false;
}
