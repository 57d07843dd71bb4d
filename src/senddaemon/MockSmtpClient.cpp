/*
 * Imitates an SMTP connection with a state value and a call log, without any network. Connect
 * records its thread and sets Connected, and Reset later tests both. SendMessage passes through
 * Sending and back to Connected. The state is atomic and the log has its own lock, so another
 * thread can watch both during a send.
 */
#include "senddaemon/MockSmtpClient.h"

#include <chrono>

namespace SendDaemon {

namespace {

constexpr auto kSendTime = std::chrono::milliseconds(500);

} // namespace

void CMockSmtpClient::Note(const char* call)
{
    std::lock_guard lock(callLogMutex_);
    callLog_.emplace_back(call);
}

std::vector<std::string> CMockSmtpClient::GetCallLog() const
{
    std::lock_guard lock(callLogMutex_);
    // The copy is made under the lock, so the caller's list stays unchanged while the worker notes
    // more calls.
    return callLog_;
}

void CMockSmtpClient::ClearCallLog()
{
    std::lock_guard lock(callLogMutex_);
    callLog_.clear();
}

bool CMockSmtpClient::Connect(const std::string&, int, int)
{
    connectingThread_ = std::this_thread::get_id();
    state_ = Connected;
    Note("Connect");
    return true;
}

void CMockSmtpClient::Disconnect()
{
    Note("Disconnect");
    state_ = Disconnected;
}

bool CMockSmtpClient::Reset()
{
    Note("Reset");
    // Disconnect leaves connectingThread_ as it was, so after it only the state test makes Reset
    // fail on the same thread.
    return state_ == Connected && connectingThread_ == std::this_thread::get_id();
}

bool CMockSmtpClient::GetExtendedOptions(SmtpServerOffers& offers)
{
    Note("GetExtendedOptions");
    offers.authentication = true;
    offers.deliveryNotifications = true;
    return true;
}

bool CMockSmtpClient::AuthenticateUser(const std::string&, const std::string&)
{
    Note("AuthenticateUser");
    return true;
}

bool CMockSmtpClient::SetDeliveryOptions()
{
    Note("SetDeliveryOptions");
    return true;
}

void CMockSmtpClient::EnableTrace(const std::filesystem::path&)
{
    Note("EnableTrace");
}

bool CMockSmtpClient::SendMessage(const std::string&, const std::string&, const std::filesystem::path&,
                                  const ISmtpClient::CancelCheck&)
{
    state_ = Sending;
    std::this_thread::sleep_for(kSendTime);
    state_ = Connected;
    // Noted after the sleep: during a send the state reads Sending while the log does not show the
    // call yet.
    Note("SendMessage");
    return true;
}

} // namespace SendDaemon
