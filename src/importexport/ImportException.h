// The errors of the import: their message is what the user is shown.
#pragma once

#include <stdexcept>
#include <string>

namespace Import {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// One record of the file cannot be read (a quote left open, a row over the size bound). The
// source has moved past it: the next read goes on with the record after it.
class BrokenRecord : public Exception {
public:
    using Exception::Exception;
};

} // namespace Import
