// Asks the maker's update-check page whether a newer build exists, on a thread of its own, so
// that a slow or absent network never holds up the GUI. The thread only fetches: it hands the
// result to a callback, again every half second until the callback takes it; a callback that needs the
// GUI thread posts its work there. Nothing fetched is ever run: the answer is one flag, an update
// when the page answered 2xx with a body other than exactly "no".
#pragma once

#include "utility/process/UrlDownload.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class UpdateChecker {
public:
    // Called on the checking thread with "an update is available"; true takes the result.
    using Callback = std::function<bool(bool available)>;

    // `offerInterval`: how long an offer the callback did not take waits before the next.
    UpdateChecker(std::string pageAddress, int buildNumber, DownloadTimeouts timeouts = {},
                  std::chrono::milliseconds offerInterval = std::chrono::milliseconds(500));
    ~UpdateChecker();
    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Starts a check with the callback; while a check runs, only its callback is replaced.
    void Start(Callback callback);
    bool IsRunning() const { return running_.load(); }
    // Asks the thread to end and waits for it: a fetch in flight is abandoned within about a
    // second, however slowly the page answers. The callback is not called again.
    void Stop();
    // A running thread offers its result to the new callback from its next offer on; never in
    // the middle of a call to the old one.
    void SetCallback(Callback callback);
    // The page address with "?rev=<build>&full=yes&app=Pursuivo".
    std::string BuildQuery() const;

private:
    void ThreadMain();

    const std::string pageAddress_;
    const int buildNumber_;
    const DownloadTimeouts timeouts_;
    const std::chrono::milliseconds offerInterval_;
    std::atomic<bool> available_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    std::mutex callbackMutex_; // guards callback_ and every call of it
    Callback callback_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::thread thread_;
};
