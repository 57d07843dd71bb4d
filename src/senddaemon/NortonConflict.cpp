/*
 * Detects the products by registry value names and writes the fix switch, as boolean text, into
 * the daemon's server values.
 */
#include "senddaemon/NortonConflict.h"

#include "senddaemon/ConfigurationKeys.h"
#include "senddaemon/SendDaemon.h"
#include "utility/settings/SettingDescriptors.h"
#include "utility/settings/Settings.h"
#include "utility/settings/WindowsRegistry.h"

namespace SendDaemon {

bool IsNortonInternetSecurityInstalled()
{
    WindowsRegistry registry(RegistryRoot::LocalMachine);
    const char* key = "SOFTWARE\\Symantec\\InstalledApps";
    for (const char* name : {"Internet Security", "NAV", "Norton Internet Security"}) {
        // One name is enough, and only its existence counts, not its data.
        if (registry.ValueExists(key, name))
            return true;
    }
    return false;
}

void ApplyNortonConflictFix(CSendDaemon& daemon, bool fixOn)
{
    // A nonzero setting leaves the server value untouched, so it does not switch off a fix already
    // on.
    if (GetSettingInt(Settings::Execution::DisableNortonFix) != 0)
        return;
    daemon.SetServerValue(Keys::NortonConflictFix, BooleanText(fixOn));
}

} // namespace SendDaemon
