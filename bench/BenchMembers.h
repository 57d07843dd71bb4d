// What the member benches share: their arguments ([MEMBERS] [FOLDER]) and a members table filled
// straight through SQLite with one list of e-mail, first and last name and two custom fields.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchmembers {

struct Arguments {
    long members;
    std::filesystem::path folder; // emptied
};

inline Arguments ReadArguments(int argc, char** argv, const char* benchName)
{
    Arguments arguments{argc > 1 ? std::atol(argv[1]) : 1000000,
                        argc > 2 ? std::filesystem::path(argv[2])
                                 : std::filesystem::temp_directory_path() / benchName};
    std::filesystem::remove_all(arguments.folder);
    std::filesystem::create_directories(arguments.folder);
    return arguments;
}

// Adds the custom fields City and Code to the members table (which must exist) and `count`
// members of the owner: "member<n>@example.com" with n = i * emailStep % count (a step other
// than 1 puts the addresses out of id order), the last name given, subscribed as the members
// table writes times.
inline void FillMembers(const std::filesystem::path& database, const std::string& ownerId,
                        long count, long emailStep, const char* lastName)
{
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    sqlite3_exec(db, "ALTER TABLE members ADD COLUMN _cust_City TEXT;"
                     "ALTER TABLE members ADD COLUMN _cust_Code TEXT; BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO members (email, first, last, _cust_City, _cust_Code, "
                       "owner_id, subscribed_at) VALUES (?, ?, ?, 'Springfield', ?, ?, "
                       "'2024-05-01 10:00:00');",
                       -1, &insert, nullptr);
    for (long i = 0; i < count; ++i) {
        const std::string email =
            "member" + std::to_string(i * emailStep % count) + "@example.com";
        const std::string first = "First" + std::to_string(i % 1000);
        const std::string code = std::to_string(i);
        sqlite3_bind_text(insert, 1, email.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, lastName, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, ownerId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace benchmembers
