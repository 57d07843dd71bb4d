/*
 * Passes the text to std::runtime_error and keeps the account id beside it.
 */
#include "receivedaemon/Exception.h"

namespace ReceiveDaemon {

Exception::Exception(const std::string& text, std::int64_t accountId)
    : std::runtime_error(text), accountId_(accountId)
{
}

} // namespace ReceiveDaemon
