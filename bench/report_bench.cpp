// links: pursuivo_importexport pursuivo_engine SQLite::SQLite3
// report_bench [MEMBERS] [FOLDER]: the subscriber report of one list of MEMBERS members (default
// 1,000,000, e-mail, first and last name and two custom fields) exported as HTML through the
// report's own code path, unsorted and sorted by e-mail, beside `sqlite3 -html` of the same
// columns in the same order. Prints seconds (median of 3) and the peak memory of the process.
#include "datalayer/CMailingList.h"
#include "engine/TemplateRepository.h"
#include "importexport/MemberReport.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

void FillMembers(const std::filesystem::path& database, const std::string& ownerId, long count)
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
                       "'2024-05-01T10:00:00');",
                       -1, &insert, nullptr);
    for (long i = 0; i < count; ++i) {
        const std::string email = "member" + std::to_string((i * 7919) % count) + "@example.com";
        const std::string first = "First" + std::to_string(i % 1000);
        const std::string code = std::to_string(i);
        sqlite3_bind_text(insert, 1, email.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, first.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, "Smith & <Sons>", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, ownerId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

template <typename Run> double MedianSeconds(Run run)
{
    std::vector<double> seconds;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[1];
}

long PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    const long members = argc > 1 ? std::atol(argv[1]) : 1000000;
    const std::filesystem::path folder =
        argc > 2 ? std::filesystem::path(argv[2])
                 : std::filesystem::temp_directory_path() / "report_bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv("PURSUIVO_DATA_DIR", folder.c_str(), 1);

    TemplateRepository templates(folder / "messages.db3");
    DataLayer::CMailingLists lists(folder / "LISTS.CST", false, &templates, nullptr);
    DataLayer::CMailingList list = lists.GetAt(lists.Append(true));
    const std::string ownerId = list.GetMembers().GetOwnerId();
    const std::filesystem::path database = list.GetMembers().GetMapper().GetDatabasePath();
    list.GetMembers().GetMapper().Close();
    FillMembers(database, ownerId, members);
    std::printf("%ld members, peak after filling %ld MB\n", members, PeakMegabytes());

    for (unsigned sortKey : {0u, 1u}) {
        const double ours = MedianSeconds([&] {
            ReportDaemon::ReportOptions options;
            options.sortKey = sortKey;
            ReportDaemon::CMemberHtmlReport(list).SaveToFile(folder / "report.html", options);
        });
        const std::string order = sortKey == 0 ? "id" : "CAST(email AS BLOB), id";
        const std::string command =
            "sqlite3 -html '" + database.string() +
            "' \"SELECT email, first || ' ' || last, last_sent_fup_id, last_sent_fup_at, "
            "current_fup_id, current_fup_at FROM members WHERE owner_id = '" + ownerId +
            "' ORDER BY " + order + ";\" > '" + (folder / "shell.html").string() + "'";
        const double shell = MedianSeconds([&] { std::system(command.c_str()); });
        std::printf("%s: report %.2f s, sqlite3 -html %.2f s, %.2f x; peak %ld MB\n",
                    sortKey == 0 ? "by id" : "by e-mail", ours, shell, ours / shell,
                    PeakMegabytes());
    }
    std::filesystem::remove_all(folder);
    return 0;
}
