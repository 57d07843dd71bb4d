// The calling thread's last error: a text that flag-returning functions leave behind for their
// caller, plus the fixed texts of internal errors.
//
// The `Ex` convention: `FooEx(args)` calls `Foo(args)` and returns true when it returns (the last
// error is left as it was); when `Foo` throws, `FooEx` stores the reason and returns false. Use
// CallEx() to write such a twin.
#pragma once

#include <exception>
#include <source_location>
#include <string>
#include <utility>

// printf-style; an empty format stores the empty text.
void SetLastErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Stores the text as it stands (never used as a format).
void SetLastErrorText(std::string text);
void ClearLastErrorMessage();
std::string GetLastErrorMessage();
bool HasLastErrorMessage();

// Stores the exception's error text with line feeds and carriage returns turned into blanks.
// A null exception or one without a message leaves the previous text.
void SetLastErrorMessageFromException(const std::exception* exception);
// Stores FormatWin32Error of the code (errno when none is given).
void SetLastErrorMessageFromWin32(int errorCode);
void SetLastErrorMessageFromWin32();

// The system's text of an errno value: "<text> (0x<code>)", "" for 0. The name is kept from the
// original program, where the code was a Windows error; here it is always an errno value.
std::string FormatWin32Error(int errorCode);
std::string FormatWin32Error();
// strerror_r's text of an errno value, "0x<code>" when the system has none.
std::string SystemErrorText(int errorCode);

// "%s (%i)" of a source file and line; a path of this build's source tree is given from the
// tree's top ("src/utility/Charsets.cpp").
std::string FormatSourceLocation(const char* file, int line);

// The support address named in internal-error texts; set from the settings at start-up.
void SetSupportAddress(std::string address);
std::string GetSupportAddress();

// "<file> (<line>) : An internal error has occurred. Please visit ..." of the caller's location.
std::string InternalErrorText(std::source_location where = std::source_location::current());
// The same text for a source name and line that the program fixes as its own constants, for
// errors whose location users quote back to support.
std::string InternalErrorTextAt(const char* source, int line);
// The same with the sentence on refused arguments.
std::string InvalidArgumentsText(std::source_location where = std::source_location::current());
// The general text followed by ": Unspecified exception", for handlers of unknown exceptions.
std::string UnspecifiedExceptionText(std::source_location where = std::source_location::current());

// Runs `work`; true when it returns. A std::exception stores its text in the last error; any other
// exception stores "<name>: Unspecified exception". Either way the result is false.
template <typename Work>
bool CallEx(const char* name, Work&& work)
{
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const std::exception& error) {
        SetLastErrorMessageFromException(&error);
    } catch (...) {
        SetLastErrorText(std::string(name) + ": Unspecified exception");
    }
    return false;
}
