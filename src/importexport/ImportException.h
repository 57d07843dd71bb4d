// The one error of the import: its message is what the user is shown.
#pragma once

#include <stdexcept>
#include <string>

namespace Import {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

} // namespace Import
