/*
 * Reads and writes one account's values in the send daemon's store, which holds text. The typed
 * overloads convert on top of the text ones, so the last error is cleared in one place before each
 * store call. When a typed read fails, the caller's value is left as it was, so a default set
 * beforehand survives.
 */
#include "editors/AccountValues.h"

#include "editors/EditorException.h"
#include "senddaemon/SendDaemon.h"
#include "utility/runtime/LastError.h"
#include "utility/text/AsciiCase.h"

#include <cstdlib>
#include <limits>

bool AccountValues::Read(std::string_view key, std::string& value) const
{
    ClearLastErrorMessage();
    return sendDaemon_.GetAccountValue(accountId_, key, value);
}

bool AccountValues::Read(std::string_view key, int& value) const
{
    std::string text;
    if (!Read(key, text))
        return false;
    // Out-of-range numbers are clamped, not wrapped: "70000000000" gives 2147483647. Trailing text
    // is ignored, so "12abc" gives 12.
    const long number = std::strtol(text.c_str(), nullptr, 10);
    if (number > std::numeric_limits<int>::max())
        value = std::numeric_limits<int>::max();
    else if (number < std::numeric_limits<int>::min())
        value = std::numeric_limits<int>::min();
    else
        value = static_cast<int>(number);
    return true;
}

bool AccountValues::Read(std::string_view key, bool& value) const
{
    std::string text;
    if (!Read(key, text))
        return false;
    // Whatever is not "True" reads as false, including an empty text or "1".
    value = EqualsNoCaseAscii(text, "True");
    return true;
}

std::string AccountValues::ReadOrThrow(std::string_view key) const
{
    std::string value;
    if (!Read(key, value))
        ThrowLastError();
    return value;
}

void AccountValues::WriteText(std::string_view key, std::string_view value) const
{
    ClearLastErrorMessage();
    if (!sendDaemon_.SetAccountValue(accountId_, key, value))
        ThrowLastError();
}

void AccountValues::WriteInt(std::string_view key, int value) const
{
    WriteText(key, std::to_string(value));
}

void AccountValues::WriteFlag(std::string_view key, bool value) const
{
    WriteText(key, value ? "True" : "False");
}
