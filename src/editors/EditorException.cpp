/*
 * Turns the thread's last-error text into an EditorException, with a fallback for empty text.
 */
#include "editors/EditorException.h"

#include "utility/runtime/LastError.h"

std::string LastErrorOrUnknown()
{
    std::string text = GetLastErrorMessage();
    return text.empty() ? std::string("Unknown error") : text;
}

void ThrowLastError()
{
    throw EditorException(LastErrorOrUnknown());
}
