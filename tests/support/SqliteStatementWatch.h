// Watches the statements that SQLite connections opened while it lives run: each is told to the
// watch as it starts or once it has ended, on the thread that runs it. One watch at a time.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <utility>

namespace testsupport {

class SqliteStatementWatch {
public:
    enum class When { starting, ended };
    using Watch = std::function<void(sqlite3_stmt&)>;

    SqliteStatementWatch(When when, Watch watch) : when_(when), watch_(std::move(watch))
    {
        instance_ = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&Install));
    }
    ~SqliteStatementWatch()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&Install));
        instance_ = nullptr;
    }
    SqliteStatementWatch(const SqliteStatementWatch&) = delete;
    SqliteStatementWatch& operator=(const SqliteStatementWatch&) = delete;

private:
    static int Install(sqlite3* db, char**, const sqlite3_api_routines*)
    {
        if (instance_)
            sqlite3_trace_v2(db,
                             instance_->when_ == When::starting ? SQLITE_TRACE_STMT
                                                                : SQLITE_TRACE_PROFILE,
                             &OnStatement, nullptr);
        return SQLITE_OK;
    }
    static int OnStatement(unsigned, void*, void* statement, void*)
    {
        if (instance_)
            instance_->watch_(*static_cast<sqlite3_stmt*>(statement));
        return 0;
    }

    static inline SqliteStatementWatch* instance_ = nullptr;
    When when_;
    Watch watch_;
};

} // namespace testsupport
