/*
 * Asks the settings whether a message is still wanted, shows it if so, and stores the user's wish
 * to see it no more.
 */
#include "controls/OptionalMessage.h"

#include "utility/runtime/MessageBox.h"
#include "utility/settings/SettingDescriptor.h"
#include "utility/settings/Settings.h"

int ShowOptionalMessage(const std::string& key, int resultWhenNotShown, QWidget* parent,
                        const std::string& mainInstruction, const std::string& content,
                        const std::string& details, unsigned flags)
{
    const SettingDescriptor setting{"ShowMessageBox", key, "", 1, false};
    if (GetSettingInt(setting) != 1)
        return resultWhenNotShown;
    bool dontShowAgain = false;
    int answer = ZqkMessageBox(parent, mainInstruction, content, details,
                               "Don't show this window again", &dontShowAgain, flags);
    // Written only on a tick; closing the box without one leaves the settings untouched.
    if (dontShowAgain)
        SetSettingInt(0, setting);
    return answer;
}
