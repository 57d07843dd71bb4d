/*
 * Forwards each session step to the line client. Steps that return bool pass their result through
 * Keep, which copies the thread's last error into the object, so the failure text outlives later
 * changes to that error.
 */
#include "senddaemon/SmtpMessageSender2Client.h"

#include "utility/net/SocketLogger.h"
#include "utility/runtime/LastError.h"

namespace SendDaemon {

// Must run right after the client call and on the same thread, while the last error is still that
// call's; success clears an earlier failure's text.
bool CSmtpClient::Keep(bool succeeded)
{
    errorText_ = succeeded ? std::string() : GetLastErrorMessage();
    return succeeded;
}

void CSmtpClient::EnableSecureConnection(bool on)
{
    client_.EnableSecureConnection(on);
}

bool CSmtpClient::Connect(const std::string& host, int port, int timeoutSeconds)
{
    return Keep(client_.Connect(host, port, timeoutSeconds, "", ""));
}

void CSmtpClient::Disconnect()
{
    // Closing may change the last error, so the earlier one is put back afterwards; errorText_
    // stays as it was too.
    std::string lastError = GetLastErrorMessage();
    client_.Disconnect();
    SetLastErrorText(std::move(lastError));
}

bool CSmtpClient::Reset()
{
    return Keep(client_.Reset());
}

bool CSmtpClient::GetExtendedOptions(SmtpServerOffers& offers)
{
    const SmtpExtensions& extensions = client_.ServerExtensions();
    // One match is enough: a server offering just CRAM-MD5 sets authentication to true.
    offers.authentication = extensions.OffersAuth("LOGIN") || extensions.OffersAuth("CRAM-MD5") ||
                            extensions.OffersAuth("PLAIN");
    offers.deliveryNotifications = extensions.Has("DSN");
    return Keep(true);
}

bool CSmtpClient::AuthenticateUser(const std::string& login, const std::string& password)
{
    return Keep(client_.Authenticate(login, password));
}

bool CSmtpClient::SetDeliveryOptions()
{
    client_.SetNotifyNever(true);
    return Keep(true);
}

void CSmtpClient::EnableTrace(const std::filesystem::path& file)
{
    client_.SetLogger(std::make_unique<Utility::FileSocketLogger>(file));
}

void CSmtpClient::DisableTrace()
{
    client_.SetLogger(nullptr);
}

bool CSmtpClient::SendMessage(const std::string& from, const std::string& recipients,
                              const std::filesystem::path& file, const ISmtpClient::CancelCheck& cancelCheck)
{
    return Keep(client_.SendMessage(from, recipients, file, cancelCheck));
}

} // namespace SendDaemon
