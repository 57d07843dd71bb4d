/*
 * Tells RetrySqliteOpen which system errors deserve another attempt; 0 does not.
 */
#include "sqlite3x/RetrySqliteOpen.h"

#include <cerrno>

namespace sqlite3x {

bool IsFileBusyError(int systemError)
{
    return systemError == EBUSY || systemError == ETXTBSY || systemError == EAGAIN;
}

} // namespace sqlite3x
