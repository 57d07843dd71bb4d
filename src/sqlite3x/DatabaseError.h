// The one exception type of the SQLite layer. Failures that SQLite reports carry its message and
// result code; failures that the layer finds itself carry LayerErrorCode.
#pragma once

#include <stdexcept>
#include <string>

struct sqlite3;

namespace sqlite3x {

class database_error : public std::runtime_error {
public:
    static constexpr int LayerErrorCode = 10001;

    // A failure found by the layer. `systemError` is the errno behind it, 0 when there is none.
    explicit database_error(const std::string& message, int systemError = 0);
    // The last failure of the connection: sqlite3_errmsg, sqlite3_errcode and the errno SQLite saw;
    // a file that is no database or a damaged one is named in the message.
    explicit database_error(sqlite3* connection);
    // A failure with SQLite's result code and the layer's own message.
    database_error(int code, const std::string& message);

    int code() const noexcept { return code_; }
    int systemerror() const noexcept { return systemError_; }

private:
    int code_;
    int systemError_;
};

} // namespace sqlite3x
