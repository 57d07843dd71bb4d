// The antivirus conflict check of start-up: some Norton products broke connections that carried
// several messages, so while the fix is on every account sends one message per connection.
#pragma once

namespace SendDaemon {

class CSendDaemon;

// Whether Norton security software is recorded under the local machine's registry key
// "SOFTWARE\Symantec\InstalledApps" (the registry stand-in, WindowsRegistry.h).
bool IsNortonInternetSecurityInstalled();
// Switches the conflict fix on or off, unless the setting Execution/DisableNortonFix forbids it.
void ApplyNortonConflictFix(CSendDaemon& daemon, bool fixOn);

} // namespace SendDaemon
