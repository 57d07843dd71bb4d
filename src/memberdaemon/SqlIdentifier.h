// Column and table names put into SQL text: between backticks, a backtick inside written twice,
// so no name can end the quoting early.
#pragma once

#include <string>
#include <string_view>

namespace MemberDaemon {

inline std::string QuoteIdentifier(std::string_view name)
{
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted += '`';
    for (char character : name) {
        quoted += character;
        if (character == '`')
            quoted += '`';
    }
    quoted += '`';
    return quoted;
}

} // namespace MemberDaemon
