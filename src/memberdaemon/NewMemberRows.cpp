/*
 * Implements a read-only virtual table whose rows are pulled from a C++ object while SQLite runs
 * the statement. BestIndex asks for the hidden argument to be passed on, Filter turns it back into
 * the source pointer and steps to the first row, and SQLite then asks Eof, Column and Next until
 * the source has no more. The source is called through Guarded, because an exception must not
 * unwind through SQLite's C frames.
 */
#include "memberdaemon/NewMemberRows.h"

#include <sqlite3.h>

#include <string>

namespace MemberDaemon {

namespace {

// Columns count from 0, so with c0 to c95 as the values the hidden one is 96, right after the last
// that Connect declares.
constexpr int kSourceColumn = kNewMemberRowColumns; // the hidden argument

// The base must stay the first member: SQLite holds only its address, and CursorOf casts that back
// to the whole cursor.
struct RowsCursor {
    sqlite3_vtab_cursor base{};
    NewMemberRowSource* source = nullptr;
    sqlite3_int64 row = 0;
    bool atEnd = true;
};

RowsCursor& CursorOf(sqlite3_vtab_cursor* cursor)
{
    return *reinterpret_cast<RowsCursor*>(cursor);
}

// A failure of the source stays with it for the caller; SQLite hears of an error only.
template <typename Work> int Guarded(NewMemberRowSource* source, Work work)
{
    try {
        work();
        return SQLITE_OK;
    } catch (...) {
        // The first exception is kept, as a later one would hide the cause.
        if (source && !source->failure)
            source->failure = std::current_exception();
        return SQLITE_ERROR;
    }
}

int Connect(sqlite3* connection, void*, int, const char* const*, sqlite3_vtab** table, char**)
{
    std::string schema = "CREATE TABLE x(";
    for (int column = 0; column < kNewMemberRowColumns; ++column)
        schema += "c" + std::to_string(column) + ", ";
    schema += "source HIDDEN)";
    const int declared = sqlite3_declare_vtab(connection, schema.c_str());
    if (declared != SQLITE_OK)
        return declared;
    *table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
    if (!*table)
        return SQLITE_NOMEM;
    **table = sqlite3_vtab{};
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* table)
{
    sqlite3_free(table);
    return SQLITE_OK;
}

// Without its source the function has no rows, at a cost that tells the planner so.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    for (int index = 0; index < info->nConstraint; ++index) {
        const auto& constraint = info->aConstraint[index];
        if (constraint.iColumn == kSourceColumn && constraint.op == SQLITE_INDEX_CONSTRAINT_EQ &&
            constraint.usable) {
            // The bound value arrives as argv[0] of Filter. With omit, SQLite is asked not to test
            // the constraint again itself; such a test would compare with the null that Column
            // gives for the hidden column and lose the rows.
            info->aConstraintUsage[index].argvIndex = 1;
            info->aConstraintUsage[index].omit = 1;
            info->idxNum = 1;
            info->estimatedCost = 1;
            return SQLITE_OK;
        }
    }
    info->idxNum = 0;
    info->estimatedCost = 1e12;
    return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor)
{
    auto* made = new (std::nothrow) RowsCursor;
    if (!made)
        return SQLITE_NOMEM;
    *cursor = &made->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor)
{
    delete &CursorOf(cursor);
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cursor)
{
    RowsCursor& rows = CursorOf(cursor);
    // Filter sets 0 and then calls this for the first row, so row ids run from 1.
    ++rows.row;
    return Guarded(rows.source, [&rows] { rows.atEnd = !rows.source->Next(); });
}

int Filter(sqlite3_vtab_cursor* cursor, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    RowsCursor& rows = CursorOf(cursor);
    // SQLite gives the pointer back only when it was bound under the same type name; a number or
    // text passed as the argument yields null, and so an empty table.
    rows.source = idxNum == 1 && argc == 1 ? static_cast<NewMemberRowSource*>(sqlite3_value_pointer(
                                                 argv[0], kNewMemberRowSourceType))
                                           : nullptr;
    rows.row = 0;
    rows.atEnd = rows.source == nullptr;
    return rows.atEnd ? SQLITE_OK : Next(cursor);
}

int Eof(sqlite3_vtab_cursor* cursor)
{
    return CursorOf(cursor).atEnd ? 1 : 0;
}

int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column)
{
    RowsCursor& rows = CursorOf(cursor);
    if (column == kSourceColumn) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    return Guarded(rows.source, [&] { rows.source->Column(column, context); });
}

int Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid)
{
    *rowid = CursorOf(cursor).row;
    return SQLITE_OK;
}

// No xCreate: the table is eponymous, used by the module's name without a CREATE.
sqlite3_module MakeModule()
{
    sqlite3_module module{};
    module.xConnect = Connect;
    module.xBestIndex = BestIndex;
    module.xDisconnect = Disconnect;
    module.xOpen = Open;
    module.xClose = Close;
    module.xFilter = Filter;
    module.xNext = Next;
    module.xEof = Eof;
    module.xColumn = Column;
    module.xRowid = Rowid;
    return module;
}

} // namespace

const sqlite3_module* NewMemberRowsModule()
{
    // SQLite keeps the pointer it is given at registration, so the module has to outlive every
    // connection; a static does.
    static const sqlite3_module module = MakeModule();
    return &module;
}

} // namespace MemberDaemon
