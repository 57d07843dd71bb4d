// The program's user-facing exception: a message for the user and the system error code (errno)
// that caused it, 0 for none. Everything that must reach the user as "what failed and why" is
// thrown as this type.
#pragma once

#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>

class CZqkException : public std::runtime_error {
public:
    CZqkException(const std::string& message, int errorCode);

    const std::string& GetMessage() const { return message_; }
    int GetErrorCode() const { return errorCode_; }

    // The message alone when the code is 0, else "<message> : (0x<code>) <system text>" (the
    // system text from strerror_r) with line feeds turned into blanks.
    std::string FormatSystemError() const;
    std::string GetErrorMessage() const;
    // FormatSystemError copied with its terminating zero when it fits the buffer's capacity;
    // otherwise false, and a given buffer holds the empty text.
    bool GetErrorMessage(char* buffer, std::size_t capacity) const;

    // Shows the text in the program's message box, without a parent and with the given icon and
    // button flags; an exception without a message shows the string table's text of `stringId`.
    // Returns the button chosen.
    int ReportError(unsigned flags, int stringId) const;

private:
    std::string message_;
    int errorCode_;
};

[[noreturn]] void ThrowZqkException(const std::string& message, int errorCode = 0);
// Throws the string table's text of the id (empty when it has none).
[[noreturn]] void ThrowZqkExceptionFromResource(int stringId, int errorCode = 0);

// The buffer size in characters, terminating zero included, in which the user interface takes
// an error text: a longer text is not shown at all rather than cut.
inline constexpr std::size_t kErrorTextBufferSize = 1024;

// The error text as the user interface shows it: GetErrorMessage of a CZqkException, what() of
// any other exception; empty when the exception is null or its text does not fit
// kErrorTextBufferSize.
std::string UserErrorText(const std::exception* exception);

// The error text of any caught exception: GetErrorMessage() for CZqkException, what() for the
// others, at most 1,024 characters. Empty for a null exception.
std::string ExceptionErrorText(const std::exception* exception);

// `format` holds one "%s" that receives the exception's UserErrorText. Empty when the exception
// is null or the format holds anything but that one conversion.
std::string FormatExceptionMessage(const std::string& format, const std::exception* exception);
