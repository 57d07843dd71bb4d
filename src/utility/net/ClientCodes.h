// Result codes of the mail line clients (SMTP and POP3 over LineConnection) and their fixed
// texts. 0 is success; every failure of a client step is one of these codes, and the text is what
// the user reads. Callers may rely on the numbers: the SMTP adapter's callers compare texts of
// codes 100 and 56, and stored traces carry the numbers.
#pragma once

#include <string>

namespace Utility::ClientCode {

inline constexpr int Success = 0;
inline constexpr int OperationFailed = 1;
inline constexpr int ConnectionRefused = 3;
inline constexpr int ConnectFailed = 4;
inline constexpr int ConnectTimedOut = 5;
inline constexpr int NotConnected = 6;
inline constexpr int NoResponse = 12;
inline constexpr int TimedOut = 20;
inline constexpr int ConnectionClosed = 21;
inline constexpr int SendFailed = 22;
inline constexpr int ReceiveFailed = 23;
inline constexpr int AnswerTooLong = 24; // a multi-line answer went past its bound
inline constexpr int MailFailed = 47;
inline constexpr int DataFailed = 52;
inline constexpr int HelloFailed = 54;
inline constexpr int UserNameInvalid = 55;
inline constexpr int PasswordInvalid = 56;
inline constexpr int RsetFailed = 60;
inline constexpr int RcptFailed = 67;
inline constexpr int SourceOpenFailed = 81;
inline constexpr int Aborted = 98;
inline constexpr int AddressInvalid = 100; // also a host name that cannot be resolved
inline constexpr int StartTlsUnsupported = 145;
inline constexpr int StlsUnsupported = 146;
inline constexpr int TlsFailed = 147;
inline constexpr int CertificateUntrusted = 148;
inline constexpr int CertificateNameMismatch = 149;
inline constexpr int CertificateExpired = 150;
inline constexpr int TemporaryRefusal = 151; // a 4xx reply: the same may succeed later
inline constexpr int AuthUnsupported = 152;

inline constexpr int Highest = 152;

} // namespace Utility::ClientCode

namespace Utility {

// The code's text; "" for 0. A code between 1 and 152 without a text gives
// "CUT_ERR::GetErrorString: ErrorString array improperly initialized", any other code
// "CUT_ERR::GetErrorString: Array out of bounds!".
std::string ClientCodeText(int code);

} // namespace Utility
