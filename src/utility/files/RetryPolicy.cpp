/*
 * Repeats an operation while errno names a lock or a denied access; the fifth failure returns
 * without a pause.
 */
#include "utility/files/RetryPolicy.h"

#include <cerrno>
#include <thread>

bool IsSharingOrAccessError(int error)
{
    return error == EWOULDBLOCK || error == EBUSY || error == ETXTBSY || error == EACCES ||
           error == EPERM;
}

bool RetryOnSharingViolation(const std::function<bool()>& attempt)
{
    for (int count = 1;; ++count) {
        // An attempt that fails without setting errno then ends the loop, instead of being judged
        // by an older code.
        errno = 0;
        if (attempt())
            return true;
        int error = errno;
        if (count == fileRetryAttempts || !IsSharingOrAccessError(error))
            return false;
        std::this_thread::sleep_for(fileRetryPause);
        errno = error;
    }
}
