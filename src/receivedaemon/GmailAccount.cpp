/*
 * Adapts the shared POP account code to one mail service: the constructor hands the base class a
 * SecurePopMessageReceiver, and the overrides here supply the address, copying, checks and
 * connection test. The login is the one setting the address is derived from.
 */
#include "receivedaemon/GmailAccount.h"

#include "receivedaemon/Exception.h"
#include "receivedaemon/SecurePopMessageReceiver.h"

#include "utility/text/TrimText.h"

#include <memory>

namespace ReceiveDaemon {

namespace {

constexpr const char* enablePopSuggestion =
    " Suggestion: You may need to enable POP access for your Gmail account (login to your Gmail "
    "account, click \"Settings\", click \"Forwarding and POP/IMAP\", click \"Enable POP for mail "
    "that arrives from now on\", click \"Save changes\").";

} // namespace

GmailAccount::GmailAccount(Implementation::AccountMapper& store)
    : AccountBasedOnPopMessageReceiverImpl(
          store, std::make_unique<Implementation::SecurePopMessageReceiver>())
{
}

std::string GmailAccount::GetEmailAddress() const
{
    const std::string login = GetLogin();
    if (TrimWhiteSpace(login).empty())
        return {};
    if (login.find('@') != std::string::npos)
        return login;
    return login + "@" + kMailDomain;
}

void GmailAccount::CopyFrom(const Account& other)
{
    SetDisplayName(other.GetDisplayName());
    SetLogin(other.GetLogin());
    SetPassword(other.GetPassword());
    SetTimeout(other.GetTimeout());
}

void GmailAccount::Validate()
{
    if (TrimWhiteSpace(GetDisplayName()).empty())
        throw Exception("Please enter the display name");
    if (TrimWhiteSpace(GetLogin()).empty())
        throw Exception("Please enter the user name");
}

void GmailAccount::TestConnection()
{
    // Only ReceiveDaemon::Exception gets the suggestion appended to its text; exceptions of other
    // types pass through unchanged.
    try {
        AccountBasedOnPopMessageReceiverImpl::TestConnection();
    } catch (const Exception& error) {
        throw Exception(error.what() + std::string(enablePopSuggestion));
    }
}

} // namespace ReceiveDaemon
