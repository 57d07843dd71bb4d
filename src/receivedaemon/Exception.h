// ReceiveDaemon::Exception: the error of the incoming-mail subsystem, a runtime error with a text
// and an integer code (-1 when it was made from a text alone).
#pragma once

#include <stdexcept>
#include <string>

namespace ReceiveDaemon {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& text, int code = -1);

    int GetCode() const noexcept { return code_; }

private:
    int code_;
};

} // namespace ReceiveDaemon
