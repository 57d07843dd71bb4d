/*
 * Copies settings between accounts and checks that the required ones are filled in before use.
 */
#include "receivedaemon/PopAccountBase.h"

#include "receivedaemon/Exception.h"

#include "utility/text/TrimText.h"

#include <utility>

namespace ReceiveDaemon {

PopAccountBase::PopAccountBase(Implementation::AccountMapper& store,
                               std::unique_ptr<Implementation::PopMessageReceiver> receiver,
                               int port, int timeout)
    : AccountBasedOnPopMessageReceiverImpl(store, std::move(receiver)), port_(port),
      timeout_(timeout)
{
}

void PopAccountBase::CopyFrom(const Account& other)
{
    SetEmailAddress(other.GetEmailAddress());
    SetDisplayName(other.GetDisplayName());
    SetHostName(other.GetHostName());
    SetLogin(other.GetLogin());
    SetPassword(other.GetPassword());
    SetTimeout(other.GetTimeout());
}

void PopAccountBase::Validate()
{
    const std::pair<std::string, const char*> required[] = {
        {GetDisplayName(), "Please enter the display name"},
        {GetEmailAddress(), "Please enter the email address"},
        {GetHostName(), "Please enter the server name"},
        {GetLogin(), "Please enter the user name"},
    };
    // The table order decides which message is thrown: with both the display name and the server
    // blank, only the display name is reported. A value of nothing but blanks counts as missing.
    // The table holds copies, so trimming here leaves the stored settings as typed. The password
    // is not checked.
    for (const auto& [value, message] : required) {
        if (TrimWhiteSpace(value).empty())
            throw Exception(message);
    }
}

} // namespace ReceiveDaemon
