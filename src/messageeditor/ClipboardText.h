// Plain text to and from the system clipboard, for the windows that copy addresses and texts.
#pragma once

#include <string>

// False for a null text, leaving the clipboard alone.
bool CopyTextToClipboard(const char* text);
// False when the clipboard holds no text.
bool GetClipboardText(std::string& text);
