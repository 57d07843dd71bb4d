/*
 * Steps a command's prepared statement and copies or lends out the cells of its current row. Each
 * open reader is counted in its command, and all of them share that command's one statement, so a
 * read through one moves the row the others see. Reading passes through the connection's hooks
 * before a step and after the last one, and closing resets the statement once the count falls to
 * zero. The command must outlive its open readers, which hold a plain pointer to it.
 */
#include "sqlite3x/Sqlite3Reader.h"

#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Command.h"
#include "sqlite3x/Sqlite3Connection.h"

#include <sqlite3.h>

#include <cstddef>
#include <stdexcept>
#include <utility>

namespace sqlite3x {

sqlite3_reader::sqlite3_reader() = default;

sqlite3_reader::sqlite3_reader(sqlite3_command& command) : command_(&command)
{
    ++command.readerCount_;
}

sqlite3_reader::~sqlite3_reader()
{
    close();
}

// The count stays as it is: the new reader takes over the place of the emptied one, whose close
// then does nothing.
sqlite3_reader::sqlite3_reader(sqlite3_reader&& other) noexcept
    : command_(std::exchange(other.command_, nullptr))
{
}

sqlite3_reader& sqlite3_reader::operator=(sqlite3_reader&& other) noexcept
{
    // Without this test, assigning a reader to itself would close it and lose its command.
    if (this != &other) {
        close();
        command_ = std::exchange(other.command_, nullptr);
    }
    return *this;
}

bool sqlite3_reader::read()
{
    sqlite3_command& command = OpenCommand();
    sqlite3_stmt* statement = command.statement_;
    if (!statement)
        return false; // the text held no statement (blank or a comment)
    // Must come before the step, since a writing statement needs its turn first. After a row the
    // statement is still running, so afterstep waits for the end or for close.
    command.connection_.beforestep(statement);
    int result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE) {
        command.connection_.afterstep();
        return false;
    }
    command.connection_.throwsteperror(result);
}

void sqlite3_reader::close()
{
    if (!command_)
        return;
    // With two readers open, the first close takes the count from 2 to 1 and leaves the statement
    // on its row; the second reaches 0 and resets it. The reset comes first so that a statement
    // abandoned between rows has ended when afterstep runs.
    if (--command_->readerCount_ == 0) {
        sqlite3_reset(command_->statement_); // repeats an error that read() has already raised
        command_->connection_.afterstep(false); // may run in a destructor
    }
    command_ = nullptr;
}

// Read live: SQLite re-prepares a kept statement at its first step after another connection
// changed the schema, so the count taken when the command was made can be stale.
int sqlite3_reader::getcolcount()
{
    return sqlite3_column_count(OpenCommand().statement_);
}

int sqlite3_reader::getint(int index)
{
    CheckIndex(index);
    return sqlite3_column_int(command_->statement_, index);
}

std::int64_t sqlite3_reader::getint64(int index)
{
    CheckIndex(index);
    return sqlite3_column_int64(command_->statement_, index);
}

std::string sqlite3_reader::getstring(int index)
{
    CheckIndex(index);
    // The text is fetched before its length because fetching may convert the value to UTF-8, which
    // changes the byte count.
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(command_->statement_, index));
    if (!text)
        return {};
    return std::string(text,
                       static_cast<std::size_t>(sqlite3_column_bytes(command_->statement_, index)));
}

std::string_view sqlite3_reader::gettext(int index)
{
    CheckIndex(index);
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(command_->statement_, index));
    if (!text)
        return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(command_->statement_, index))};
}

std::string sqlite3_reader::getcolname(int index)
{
    CheckIndex(index);
    const char* name = sqlite3_column_name(command_->statement_, index);
    return name ? name : "";
}

sqlite3_command& sqlite3_reader::OpenCommand()
{
    if (!command_)
        throw database_error("reader is closed");
    return *command_;
}

// Returning normally also proves the reader open, so getters use command_ directly afterwards.
// With three columns, 0 to 2 pass and 3 raises.
void sqlite3_reader::CheckIndex(int index)
{
    if (index < 0 || index >= sqlite3_column_count(OpenCommand().statement_))
        throw std::out_of_range("index out of range");
}

} // namespace sqlite3x
