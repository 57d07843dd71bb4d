// A statement of the calling thread's connection with its values bound to parameters 1, 2, ...
// in order: 32- or 64-bit integers and texts (copied).
#pragma once

#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/SqliteDatabase.h"

#include <memory>
#include <string_view>
#include <type_traits>

namespace JobDaemon {

class BoundCommand {
public:
    template <typename... Values>
    BoundCommand(SqliteDatabase& database, std::string_view sql, const Values&... values)
        : connection_(database.GetConnection()), command_(*connection_, sql)
    {
        int index = 0;
        (Bind(++index, values), ...);
    }

    sqlite3x::sqlite3_command& operator*() { return command_; }
    sqlite3x::sqlite3_command* operator->() { return &command_; }

private:
    template <typename Value> void Bind(int index, const Value& value)
    {
        static_assert(!std::is_same_v<Value, bool>, "bind a flag as 0 or 1");
        if constexpr (std::is_convertible_v<const Value&, std::string_view>)
            command_.bind(index, std::string_view(value));
        else
            command_.bind(index, value);
    }

    std::shared_ptr<sqlite3x::sqlite3_connection> connection_; // outlives the command
    sqlite3x::sqlite3_command command_;
};

} // namespace JobDaemon
