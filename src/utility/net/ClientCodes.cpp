/*
 * Maps the numeric result codes of the network clients to English texts. The table is an array
 * indexed by the code and filled while compiling, so a lookup is a range test and one access.
 * Codes without a text and codes outside the table get fixed fallback texts, so ClientCodeText has
 * an answer for any int.
 */
#include "utility/net/ClientCodes.h"

#include <array>
#include <string_view>

namespace Utility {

namespace {

constexpr std::array<std::string_view, ClientCode::Highest + 1> MakeTexts()
{
    // Sized so that Highest itself is a valid index. The braces make each entry an empty view, and
    // ClientCodeText recognises a code without a text by that emptiness. A new code needs its line
    // below, and Highest must not be smaller than it.
    std::array<std::string_view, ClientCode::Highest + 1> texts{};
    texts[ClientCode::OperationFailed] = "Operation failed.";
    texts[ClientCode::ConnectionRefused] = "The connection was refused by the server.";
    texts[ClientCode::ConnectFailed] = "Unable to connect to the server.";
    texts[ClientCode::ConnectTimedOut] = "The connection attempt timed out.";
    texts[ClientCode::NotConnected] = "There was no connection.";
    texts[ClientCode::NoResponse] = "There was no response from the server.";
    texts[ClientCode::TimedOut] = "A timeout occurred.";
    texts[ClientCode::ConnectionClosed] = "The connection was closed by the server.";
    texts[ClientCode::SendFailed] = "Winsock send command failed.";
    texts[ClientCode::ReceiveFailed] = "Receiving data from the server failed.";
    texts[ClientCode::AnswerTooLong] = "The server's answer was longer than announced or allowed.";
    texts[ClientCode::MailFailed] = "MAIL command failed.";
    texts[ClientCode::DataFailed] = "The DATA command failed.";
    texts[ClientCode::HelloFailed] = "The HELLO command failed.";
    texts[ClientCode::UserNameInvalid] = "The user name was invalid.";
    texts[ClientCode::PasswordInvalid] = "The password was invalid.";
    texts[ClientCode::RsetFailed] = "The RSET command failed.";
    texts[ClientCode::RcptFailed] = "The RCPT command failed. The specified account does not exsist.";
    texts[ClientCode::SourceOpenFailed] = "Failed to open data source.";
    texts[ClientCode::Aborted] = "Aborted by user.";
    texts[ClientCode::AddressInvalid] = "The address is not valid.";
    texts[ClientCode::StartTlsUnsupported] = "STARTTLS not supported by the SMTP server.";
    texts[ClientCode::StlsUnsupported] = "TLS not supported by the POP3 server.";
    texts[ClientCode::TlsFailed] = "The secure connection could not be established.";
    texts[ClientCode::CertificateUntrusted] = "The server's certificate is not trusted.";
    texts[ClientCode::CertificateNameMismatch] = "The server's certificate is not issued for this server name.";
    texts[ClientCode::CertificateExpired] = "The server's certificate has expired or is not yet valid.";
    texts[ClientCode::TemporaryRefusal] = "The server refused for now (a temporary failure).";
    texts[ClientCode::AuthUnsupported] =
        "Authentication using login and password is not supported or its method is unsupported.";
    return texts;
}

// Evaluated at compile time, so the table is ready before any static object is constructed, and an
// index past its end in MakeTexts stops the build. The views refer to string literals, which live
// as long as the program.
constexpr auto texts = MakeTexts();

} // namespace

std::string ClientCodeText(int code)
{
    // Tested before the table because success has no entry there and would otherwise give the text
    // for an unfilled one.
    if (code == ClientCode::Success)
        return {};
    // The negative test must come before the cast below: -1 converted to size_t would be a huge
    // index.
    if (code < 0 || code > ClientCode::Highest)
        return "CUT_ERR::GetErrorString: Array out of bounds!";
    if (texts[static_cast<std::size_t>(code)].empty())
        return "CUT_ERR::GetErrorString: ErrorString array improperly initialized";
    return std::string(texts[static_cast<std::size_t>(code)]);
}

} // namespace Utility
