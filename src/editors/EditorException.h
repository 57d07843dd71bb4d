// The error a presenter raises for the user to read: its text is shown as it stands.
#pragma once

#include <stdexcept>
#include <string>

class EditorException : public std::runtime_error {
public:
    explicit EditorException(const std::string& text) : std::runtime_error(text) {}
};

// The calling thread's last-error text, or "Unknown error" when a failure left none.
std::string LastErrorOrUnknown();
[[noreturn]] void ThrowLastError();
