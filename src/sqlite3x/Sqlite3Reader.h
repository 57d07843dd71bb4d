// A forward-only cursor over a command's result. While a reader is open the command's statement
// stays where it is; when the last reader of the command closes, the statement is reset so the
// command can be bound and run again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sqlite3x {

class sqlite3_command;

class sqlite3_reader {
public:
    // Closed.
    sqlite3_reader();
    explicit sqlite3_reader(sqlite3_command& command);
    ~sqlite3_reader();
    sqlite3_reader(sqlite3_reader&& other) noexcept;
    sqlite3_reader& operator=(sqlite3_reader&& other) noexcept;
    sqlite3_reader(const sqlite3_reader&) = delete;
    sqlite3_reader& operator=(const sqlite3_reader&) = delete;

    // True on a row, false when done; any other result raises the connection's error.
    bool read();
    void close();

    // Every getter raises "reader is closed" when closed and std::out_of_range ("index out of
    // range") for an index outside the columns. NULL reads as 0 and as the empty text.
    int getcolcount();
    int getint(int index);
    std::int64_t getint64(int index);
    // The whole text, embedded zero bytes included.
    std::string getstring(int index);
    // The same without a copy: valid until the next read or close.
    std::string_view gettext(int index);
    std::string getcolname(int index);

private:
    sqlite3_command& OpenCommand();
    void CheckIndex(int index);

    sqlite3_command* command_ = nullptr;
};

} // namespace sqlite3x
