#include "receivedaemon/Exception.h"

namespace ReceiveDaemon {

Exception::Exception(const std::string& text, int code) : std::runtime_error(text), code_(code) {}

} // namespace ReceiveDaemon
