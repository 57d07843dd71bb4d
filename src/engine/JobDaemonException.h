// The error of the job store and of the outgoing queue that feeds it: a standard runtime error
// with a fixed English text. Declared here, below the job store, because the engine's outgoing
// queue raises it.
#pragma once

#include <stdexcept>

namespace JobDaemon {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace JobDaemon
