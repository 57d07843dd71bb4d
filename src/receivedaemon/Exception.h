// ReceiveDaemon::Exception: the error of the incoming-mail subsystem, a runtime error with a text
// and the id of the account it concerns (-1 when none).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace ReceiveDaemon {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& text, std::int64_t accountId = -1);

    std::int64_t GetAccountId() const noexcept { return accountId_; }

private:
    std::int64_t accountId_;
};

} // namespace ReceiveDaemon
