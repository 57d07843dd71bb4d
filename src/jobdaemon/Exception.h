// The error of the job store: a standard runtime error with a fixed English text.
#pragma once

#include <stdexcept>

namespace JobDaemon {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace JobDaemon
