// SendDaemon::CMockSmtpClient: an SMTP client for the older SMTP sender that talks to nobody. It
// notes the name of every call in order, so that tests of the sending machinery can see what the
// sender did; a message "takes" 500 ms. RSET succeeds only on a connection made by the calling
// thread, as a real connection belongs to the thread that opened it. It offers every extension.
#pragma once

#include "senddaemon/SmtpClient.h"
#include "senddaemon/SmtpMessageSender2Client.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SendDaemon {

class CMockSmtpClient {
public:
    static constexpr const char* kName = "CMockSmtpClient";

    enum State : int { Disconnected = 0, Connected = 1, Sending = 2 };

    void EnableSecureConnection(bool) {}
    void SetStopCheck(const ISmtpClient::CancelCheck&) {}
    bool Connect(const std::string& host, int port, int timeoutSeconds);
    void Disconnect();
    bool Reset();
    bool GetExtendedOptions(SmtpServerOffers& offers);
    bool AuthenticateUser(const std::string& login, const std::string& password);
    bool SetDeliveryOptions();
    void EnableTrace(const std::filesystem::path& file);
    void DisableTrace() {}
    bool SendMessage(const std::string& from, const std::string& recipients,
                     const std::filesystem::path& file, const ISmtpClient::CancelCheck& cancelCheck);
    // The mock has no failure texts of its own.
    const std::string& GetErrorText() const { return noText_; }

    std::vector<std::string> GetCallLog() const;
    void ClearCallLog();
    State GetState() const { return state_; }

private:
    void Note(const char* call);

    std::atomic<State> state_{Disconnected};
    mutable std::mutex callLogMutex_; // guards callLog_: the test thread reads what the worker notes
    std::vector<std::string> callLog_;
    std::thread::id connectingThread_;
    const std::string noText_;
};

} // namespace SendDaemon
