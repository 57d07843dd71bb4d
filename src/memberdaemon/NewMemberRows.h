// New rows of the members table as a table-valued SQL function, so that a run of new members
// goes in by one INSERT ... SELECT: SQLite then keeps the table's and its indexes' cursors open
// and writes row after row as it would copy them from another table, where an INSERT a row
// opens, seeks and closes them for every row. The rows come from a source the caller binds to
// the function's one argument as a pointer:
//     INSERT INTO members (...) SELECT c0, c1, ... FROM pursuivo_new_member_rows(?1);
#pragma once

#include <exception>

struct sqlite3_context;
struct sqlite3_module;

namespace MemberDaemon {

class NewMemberRowSource {
public:
    virtual ~NewMemberRowSource() = default;
    // Moves to the next row (the first at the first call); false when there is none.
    virtual bool Next() = 0;
    // Gives the current row's value of column `column` (0 to kNewMemberRowColumns - 1) to SQLite.
    virtual void Column(int column, sqlite3_context* context) = 0;

    // What the source threw inside SQLite, which saw only an error; null when nothing.
    std::exception_ptr failure;
};

inline constexpr const char* kNewMemberRowsFunction = "pursuivo_new_member_rows";
inline constexpr const char* kNewMemberRowSourceType = "pursuivo.NewMemberRowSource";
// The value columns "c0" ... the function offers; rows with more values need another way in.
inline constexpr int kNewMemberRowColumns = 96;

// The module behind the function, for sqlite3_connection::registermodule.
const sqlite3_module* NewMemberRowsModule();

} // namespace MemberDaemon
