// What the tests of the assembled engine share: a patient wait, a schedule on which no full cycle
// falls due (only the side threads work), and an outgoing SMTP account aimed at a test server.
#pragma once

#include "senddaemon/SendDaemon.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace enginetest {

inline bool WaitUntil(const std::function<bool()>& condition)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A check every 600 minutes that has just completed: no full cycle is due during a test.
inline void ScheduleNoFullCycle()
{
    SetSettingInt(1, Settings::Service::UsePeriod);
    SetSettingInt(600, Settings::Service::Period);
    SetSettingInt(static_cast<std::int32_t>(std::time(nullptr)), Settings::Service::LastCompleted);
}

// Adds an account that sends through the default SMTP sender to 127.0.0.1:`port`; "" on failure.
inline std::string AddSmtpAccount(SendDaemon::CSendDaemon& daemon, int port)
{
    std::string account;
    if (!daemon.AddAccount(account))
        return "";
    for (const auto& [key, value] : std::map<std::string, std::string>{
             {"SendMethod", "SmtpMessageSender3"}, {"HostName", "127.0.0.1"},
             {"Port", std::to_string(port)}, {"Timeout", "10"}}) {
        if (!daemon.SetAccountValue(account, key, value))
            return "";
    }
    return account;
}

} // namespace enginetest
