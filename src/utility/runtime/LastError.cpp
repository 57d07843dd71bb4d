#include "utility/runtime/LastError.h"

#include "utility/runtime/ZqkException.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Each thread owns its text; nothing else touches it, so no lock is needed.
thread_local std::string lastErrorText;

std::mutex supportAddressMutex;
std::string supportAddress = "https://support.pursuivo.invalid";

std::string BlankLineBreaks(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

std::string HexCode(int errorCode)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(errorCode));
    return code;
}

// The folder above "src" as the compiler names this file (the same way it names every other
// file of the build); "" when it cannot tell.
std::string_view SourceRoot()
{
    std::string_view self = std::source_location::current().file_name();
    std::size_t src = self.rfind("src/utility/");
    return src == std::string_view::npos ? std::string_view() : self.substr(0, src);
}

std::string LocationText(const std::source_location& where)
{
    return FormatSourceLocation(where.file_name(), static_cast<int>(where.line()));
}

} // namespace

void SetLastErrorMessage(const char* format, ...)
{
    if (!format || !*format) {
        lastErrorText.clear();
        return;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, args);
        text.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(args);
    lastErrorText = std::move(text);
}

void SetLastErrorText(std::string text)
{
    lastErrorText = std::move(text);
}

void ClearLastErrorMessage()
{
    lastErrorText.clear();
}

std::string GetLastErrorMessage()
{
    return lastErrorText;
}

bool HasLastErrorMessage()
{
    return !lastErrorText.empty();
}

void SetLastErrorMessageFromException(const std::exception* exception)
{
    std::string text = ExceptionErrorText(exception);
    if (text.empty())
        return;
    lastErrorText = BlankLineBreaks(std::move(text));
}

void SetLastErrorMessageFromWin32(int errorCode)
{
    lastErrorText = FormatWin32Error(errorCode);
}

void SetLastErrorMessageFromWin32()
{
    SetLastErrorMessageFromWin32(errno);
}

std::string SystemErrorText(int errorCode)
{
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not live in the buffer.
    const char* text = strerror_r(errorCode, buffer, sizeof buffer);
    if (!text || !*text)
        return HexCode(errorCode);
    return text;
}

std::string FormatWin32Error(int errorCode)
{
    if (errorCode == 0)
        return {};
    return BlankLineBreaks(SystemErrorText(errorCode) + " (" + HexCode(errorCode) + ")");
}

std::string FormatWin32Error()
{
    return FormatWin32Error(errno);
}

std::string FormatSourceLocation(const char* file, int line)
{
    std::string_view path = file ? file : "";
    // Users see these texts: the path inside the source tree, not where it was built.
    std::string_view root = SourceRoot();
    if (!root.empty() && path.starts_with(root)) {
        path.remove_prefix(root.size());
    } else {
        // A file the compiler was given relative to a build folder inside the tree (a compiler
        // cache does that) while this one was named in full, as in a batch of sources.
        while (path.starts_with("../"))
            path.remove_prefix(3);
    }
    return std::string(path) + " (" + std::to_string(line) + ")";
}

void SetSupportAddress(std::string address)
{
    std::lock_guard lock(supportAddressMutex);
    supportAddress = std::move(address);
}

std::string GetSupportAddress()
{
    std::lock_guard lock(supportAddressMutex);
    return supportAddress;
}

std::string InternalErrorText(std::source_location where)
{
    return LocationText(where) + " : An internal error has occurred. Please visit " +
           GetSupportAddress() + " to get support. Please refer to the product name and version.";
}

std::string InternalErrorTextAt(const char* source, int line)
{
    return std::string(source) + " (" + std::to_string(line) +
           ") : An internal error has occurred. Please visit " + GetSupportAddress() +
           " to get support. Please refer to the product name and version.";
}

std::string InvalidArgumentsText(std::source_location where)
{
    return LocationText(where) +
           " : An internal error has occurred. Invalid arguments have been passed to the "
           "function. Please visit " +
           GetSupportAddress() + " to get support. Please refer to the product name and version.";
}

std::string UnspecifiedExceptionText(std::source_location where)
{
    return InternalErrorText(where) + ": Unspecified exception";
}
