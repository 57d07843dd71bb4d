// The one policy for file operations that another holder may block for a moment (a virus scanner,
// the user's mail client, another thread or process of this program): try at most 5 times,
// pausing 250 ms after each failure that is a sharing violation or a denied access; any other
// failure ends the operation at once.
#pragma once

#include <chrono>
#include <functional>

inline constexpr int fileRetryAttempts = 5;
inline constexpr std::chrono::milliseconds fileRetryPause{250};

// Whether an errno value is one the policy waits out: a holder's lock (sharing violation) or a
// denied access.
bool IsSharingOrAccessError(int error);

// Calls `attempt` (true = success, else errno tells why) under the policy, with at most 4 pauses.
// True when an attempt succeeded; otherwise errno is that of the last attempt.
bool RetryOnSharingViolation(const std::function<bool()>& attempt);
