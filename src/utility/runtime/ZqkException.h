// The program's user-facing exception: a message for the user and the system error code (errno)
// that caused it, 0 for none. Everything that must reach the user as "what failed and why" is
// thrown as this type.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

class CZqkException : public std::runtime_error {
public:
    CZqkException(const std::string& message, int errorCode);

    const std::string& GetMessage() const { return message_; }
    int GetErrorCode() const { return errorCode_; }

    // The message alone when the code is 0, else "<message> : (0x<code>) <system text>" with line
    // feeds turned into blanks.
    std::string GetErrorMessage() const;

private:
    std::string message_;
    int errorCode_;
};

[[noreturn]] void ThrowZqkException(const std::string& message, int errorCode = 0);

// The error text of any caught exception: GetErrorMessage() for CZqkException, what() for the
// others, at most 1,024 characters. Empty for a null exception.
std::string ExceptionErrorText(const std::exception* exception);

// `format` holds one "%s" that receives the exception's error text. Empty when the exception is
// null or the format holds anything but that one conversion.
std::string FormatExceptionMessage(const std::string& format, const std::exception* exception);
