#include "utility/runtime/ZqkException.h"

#include "utility/runtime/LastError.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::size_t maxErrorTextLength = 1024;

std::string BuildErrorMessage(const std::string& message, int errorCode)
{
    if (errorCode == 0)
        return message;
    char code[16];
    std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(errorCode));
    std::string text = message + " : (0x" + code + ") " + SystemErrorText(errorCode);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

CZqkException::CZqkException(const std::string& message, int errorCode)
    : std::runtime_error(BuildErrorMessage(message, errorCode)), message_(message), errorCode_(errorCode)
{
}

std::string CZqkException::GetErrorMessage() const
{
    return what();
}

void ThrowZqkException(const std::string& message, int errorCode)
{
    throw CZqkException(message, errorCode);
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
    bool onlyOneConversion = format.substr(0, placeholder).find('%') == std::string::npos &&
                             rest.find('%') == std::string::npos;
    if (!onlyOneConversion)
        return {};
    return format.substr(0, placeholder) + ExceptionErrorText(exception) + rest;
}
