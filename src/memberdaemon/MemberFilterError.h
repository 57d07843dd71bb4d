// The failure of reading a stored member filter whose operator or field this program does not
// know: such a filter is refused as a whole rather than run with SQL text taken from storage.
#pragma once

#include <stdexcept>

namespace MemberDaemon {

class MemberFilterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace MemberDaemon
