#include "senddaemon/PopClientImpl.h"

#include "utility/net/ClientCodes.h"
#include "utility/net/LineConnection.h"
#include "utility/runtime/LastError.h"

namespace SendDaemon {

namespace ClientCode = Utility::ClientCode;

namespace {

constexpr auto connectTimeout = std::chrono::seconds(5);
constexpr auto replyTimeout = std::chrono::seconds(10);
constexpr std::size_t longestPopReplyLine = 512; // RFC 1939 allows 512 octets per response line

// True for "+OK"; false for "-ERR", anything else and no answer (`answered` tells them apart).
bool ReadStatus(Utility::LineConnection& connection, bool& answered)
{
    std::string line;
    answered = connection.ReadLine(line, longestPopReplyLine) == ClientCode::Success;
    return answered && line.starts_with("+OK");
}

// Greeting, then STLS when asked: the credentials go out only over the secured connection.
int Open(Utility::LineConnection& connection, bool tls)
{
    bool answered = false;
    if (!ReadStatus(connection, answered))
        return answered ? ClientCode::OperationFailed : ClientCode::NoResponse;
    if (!tls)
        return ClientCode::Success;
    if (int code = connection.Send("STLS\r\n"))
        return code;
    if (!ReadStatus(connection, answered))
        return answered ? ClientCode::StlsUnsupported : ClientCode::NoResponse;
    return connection.StartTls();
}

int Login(Utility::LineConnection& connection, const std::string& login, const std::string& password)
{
    bool answered = false;
    if (int code = connection.Send("USER " + login + "\r\n"))
        return code;
    if (!ReadStatus(connection, answered))
        return answered ? ClientCode::UserNameInvalid : ClientCode::NoResponse;
    if (int code = connection.SendMasked("PASS " + password + "\r\n", "PASS ****\r\n"))
        return code;
    if (!ReadStatus(connection, answered))
        return answered ? ClientCode::PasswordInvalid : ClientCode::NoResponse;
    return ClientCode::Success;
}

// A line break inside an argument would end the command early and start another.
bool IsSafeArgument(const std::string& argument)
{
    return argument.find_first_of("\r\n") == std::string::npos;
}

} // namespace

PopClientImpl::PopClientImpl(int port) : port_(port) {}

bool PopClientImpl::Authenticate(const std::string& host, const std::string& login, const std::string& password,
                                 const PopLoginSecurity& security)
{
    if (!IsSafeArgument(login) || !IsSafeArgument(password)) {
        SetLastErrorText(Utility::ClientCodeText(ClientCode::PasswordInvalid));
        return false;
    }
    Utility::LineConnection connection;
    connection.SetTimeouts(connectTimeout, replyTimeout);
    connection.SetVerifyCertificates(security.verifyCertificates);
    // Greeting, STLS, USER, PASS and QUIT: one bound for them all.
    Utility::LineConnection::DeadlineScope session(connection,
                                                   std::chrono::steady_clock::now() + connectTimeout + 5 * replyTimeout);
    int code = connection.Connect(host, port_, false);
    if (code == ClientCode::Success)
        code = Open(connection, security.tls);
    if (code == ClientCode::Success)
        code = Login(connection, login, password);
    if (code == ClientCode::Success) {
        // Ends the session politely; the login has counted already, whatever QUIT answers.
        if (connection.Send("QUIT\r\n") == ClientCode::Success) {
            bool answered = false;
            ReadStatus(connection, answered);
        }
        ClearLastErrorMessage();
        return true;
    }
    SetLastErrorText(Utility::ClientCodeText(code));
    return false;
}

} // namespace SendDaemon
