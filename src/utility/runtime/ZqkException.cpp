/*
 * Builds the text of the program's exceptions and prepares exception texts for display. A
 * CZqkException fixes its full text at construction and reads it back through what(), while
 * message_ keeps the bare message for ReportError. The text helpers accept a null exception and
 * return an empty text for it.
 */
#include "utility/runtime/ZqkException.h"

#include "utility/runtime/LastError.h"
#include "utility/runtime/MessageBox.h"
#include "utility/runtime/StringTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t maxErrorTextLength = 1024;

std::string BuildErrorMessage(const std::string& message, int errorCode)
{
    if (errorCode == 0)
        return message;
    char code[16];
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(errorCode));
    // Code 2 with the message "Cannot open" gives "Cannot open : (0x2) " and the system's text.
    // Line feeds become blanks here, also those of the message; without a code they stay.
    std::string text = message + " : (0x" + code + ") " + SystemErrorText(errorCode);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

CZqkException::CZqkException(const std::string& message, int errorCode)
    : std::runtime_error(BuildErrorMessage(message, errorCode)), message_(message),
      errorCode_(errorCode)
{
}

std::string CZqkException::FormatSystemError() const
{
    return what();
}

std::string CZqkException::GetErrorMessage() const
{
    return what();
}

bool CZqkException::GetErrorMessage(char* buffer, std::size_t capacity) const
{
    std::string text = FormatSystemError();
    // The terminating zero needs room too: a text of 5 bytes takes a capacity of 6. A text that
    // does not fit is not cut; the buffer becomes the empty string.
    bool fits = buffer && capacity >= text.size() + 1;
    if (fits)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    else if (buffer && capacity > 0)
        buffer[0] = '\0';
    return fits;
}

int CZqkException::ReportError(unsigned flags, int stringId) const
{
    // Tests the bare message, since what() is not empty when there is an error code.
    if (message_.empty())
        return ShowMessageFromResource(nullptr, stringId, flags);
    return ShowMessage(nullptr, FormatSystemError(), flags);
}

void ThrowZqkException(const std::string& message, int errorCode)
{
    throw CZqkException(message, errorCode);
}

void ThrowZqkExceptionFromResource(int stringId, int errorCode)
{
    throw CZqkException(LoadResourceString(stringId), errorCode);
}

std::string UserErrorText(const std::exception* exception)
{
    if (!exception)
        return {};
    if (const auto* zqk = dynamic_cast<const CZqkException*>(exception)) {
        char buffer[kErrorTextBufferSize];
        return zqk->GetErrorMessage(buffer, sizeof buffer) ? buffer : "";
    }
    std::string text = exception->what();
    // The same limit as for the buffer above: a longer text is dropped whole, whereas
    // ExceptionErrorText cuts it.
    return text.size() < kErrorTextBufferSize ? text : "";
}

std::string ExceptionErrorText(const std::exception* exception)
{
    if (!exception)
        return {};
    std::string text = exception->what();
    if (text.size() > maxErrorTextLength)
        text.resize(maxErrorTextLength);
    return text;
}

std::string FormatExceptionMessage(const std::string& format, const std::exception* exception)
{
    if (!exception)
        return {};
    auto placeholder = format.find("%s");
    if (placeholder == std::string::npos)
        return {};
    auto rest = format.substr(placeholder + 2);
    // The format must hold exactly one "%s" and no other percent sign, not even "%%": "100% of %s"
    // gives the empty text.
    bool onlyOneConversion = format.substr(0, placeholder).find('%') == std::string::npos &&
                             rest.find('%') == std::string::npos;
    if (!onlyOneConversion)
        return {};
    return format.substr(0, placeholder) + UserErrorText(exception) + rest;
}
