// Message boxes the user can switch off with "Don't show this window again". Each has its own key
// in the settings section "ShowMessageBox": 1 (the default) shows it, anything else skips it.
// Keys in use: "BroadcastInfo" (after a broadcast was created) and "X" (before follow-ups are
// reordered).
#pragma once

#include <string>

class QWidget;

// Returns `resultWhenNotShown` at once when the message is switched off. Otherwise shows the box
// with the check box unticked and returns the button's id; a ticked box stores 0 under the key,
// whichever button closed it.
int ShowOptionalMessage(const std::string& key, int resultWhenNotShown, QWidget* parent,
                        const std::string& mainInstruction, const std::string& content,
                        const std::string& details, unsigned flags);
