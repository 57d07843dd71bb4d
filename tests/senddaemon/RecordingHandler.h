// A handler of the send daemon's results that notes each call and what the handler could read of
// the message file at that moment, as the engine's outgoing queue reads its header.
#pragma once

#include "senddaemon/SendDaemonEvents.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace testsenders {

class RecordingHandler : public SendDaemon::ISendDaemon_SendMessageEvents {
public:
    struct Result {
        bool sent = false;
        std::string account;
        std::string file;
        std::string sender;
        std::string recipients;
        std::string error;
        std::string content; // the file as the handler read it; "" when it was gone
    };

    void SendDaemon_OnSendComplete(const std::string& account, const std::string& file,
                                   const std::string& sender, const std::string& recipients) override
    {
        Add({true, account, file, sender, recipients, "", Read(file)});
    }
    void SendDaemon_OnSendError(const std::string& account, const std::string& file,
                                const std::string& sender, const std::string& recipients,
                                const std::string& error) override
    {
        Add({false, account, file, sender, recipients, error, Read(file)});
    }
    void SendDaemon_OnThreadStart() override
    {
        std::lock_guard lock(mutex_);
        ++threadStarts;
    }
    void SendDaemon_OnThreadExit() override
    {
        std::lock_guard lock(mutex_);
        ++threadExits;
    }

    std::vector<Result> Results()
    {
        std::lock_guard lock(mutex_);
        return results_;
    }
    int ThreadStarts()
    {
        std::lock_guard lock(mutex_);
        return threadStarts;
    }
    int ThreadExits()
    {
        std::lock_guard lock(mutex_);
        return threadExits;
    }

private:
    static std::string Read(const std::string& file)
    {
        std::error_code error;
        return std::filesystem::exists(file, error) ? testsupport::ReadFileBytes(file) : "";
    }
    void Add(Result result)
    {
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(result));
    }

    std::mutex mutex_; // guards the members below
    std::vector<Result> results_;
    int threadStarts = 0;
    int threadExits = 0;
};

} // namespace testsenders
