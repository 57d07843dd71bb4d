// How the application tells that it already runs for this user: a name made unique per session
// as asked, and a lock of that name that the first instance keeps until it ends. The shell calls
// CreateSingleInstanceMutex with "Quellan.Pursuivo.4.InstancePresent" and no options at start-up.
#pragma once

#include <string>
#include <string_view>

// Option bits of GetSessionUniqueName, appended in this order when set.
inline constexpr unsigned kSessionNameDesktop = 2; // "-" and the display the session shows on
inline constexpr unsigned kSessionNameLogonId = 1; // "-%08x%08x" of the login session's id
inline constexpr unsigned kSessionNameUser = 4;    // "-%s-%s" of USERDOMAIN and the user name

// The longest name, in bytes: longer parts are cut or left out.
inline constexpr std::size_t kSessionNameLimit = 259;

std::string GetSessionUniqueName(std::string_view baseName, unsigned options);

// True when another process holds the name's lock. Otherwise this process takes the lock and
// keeps it until it ends, and every later call returns false.
bool CreateSingleInstanceMutex(std::string_view baseName, unsigned options);
