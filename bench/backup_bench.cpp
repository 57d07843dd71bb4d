// links: pursuivo_importexport SQLite::SQLite3
//
// backup_bench [--scale F] [--folder DIR]: makes a data folder of about F GB (F = 1: a members
// database of 1,000,000 members and 20,000 .eml files), then times our backup against GNU
// `tar czf` of the same folder, and our restore (unpack beside the data folder, check, swap)
// against `tar xzf` of tar's archive into an empty folder; then our background removal of the
// replaced data beside an `rm -rf` of a folder of the same size. Prints seconds, archive sizes
// and the ratios. The folder (default under TMPDIR) is removed at the end.
#include "importexport/backup/DataArchive.h"
#include "importexport/backup/DataArchiveBuilders.h"
#include "importexport/backup/DataFolderSwap.h"
#include "utility/process/ProcessRunner.h"
#include "utility/runtime/LastError.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s\n", what, GetLastErrorMessage().c_str());
        std::exit(1);
    }
}

void MakeMembers(const fs::path& file, int count)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; CREATE TABLE members(id "
                 "INTEGER PRIMARY KEY, email TEXT, first_name TEXT, last_name TEXT, notes TEXT, "
                 "subscribe_date TEXT, active INTEGER); BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO members VALUES(?,?,?,?,?,?,1)", -1, &insert, nullptr);
    for (int id = 1; id <= count; ++id) {
        const std::string email = "member" + std::to_string(id) + "@example" +
                                  std::to_string(id % 997) + ".com";
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_text(insert, 2, email.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, "Firstname", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, ("Lastname" + std::to_string(id % 5003)).c_str(), -1,
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, "Subscribed through the web form of the site", -1,
                          SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, "2026-01-01 12:00:00", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT; CREATE INDEX members_email ON members(email)", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
}

// About 45 KB: headers, a text part and a base64 attachment of random bytes.
void MakeMessages(const fs::path& folder, int count)
{
    fs::create_directories(folder);
    std::mt19937 random(42);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (int line = 0; line < 300; ++line)
        text += "Dear subscriber, this is line " + std::to_string(line) +
                " of our newsletter with the news of the week.\r\n";
    for (int index = 0; index < count; ++index) {
        std::ofstream file(folder / (std::to_string(index) + ".eml"), std::ios::binary);
        file << "From: list@example.com\r\nTo: member" << index
             << "@example.com\r\nSubject: Newsletter " << index
             << "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                "--b\r\nContent-Type: text/plain\r\n\r\n"
             << text << "--b\r\nContent-Type: application/octet-stream\r\n"
                        "Content-Transfer-Encoding: base64\r\n\r\n";
        std::string line(76, ' ');
        for (int row = 0; row < 200; ++row) {
            for (char& c : line)
                c = alphabet[random() % 64];
            file << line << "\r\n";
        }
        file << "--b--\r\n";
    }
}

// Each timed step starts with the earlier steps' writes on the disk, so that none pays for
// another's write-back.
std::chrono::steady_clock::time_point Start()
{
    sync();
    return std::chrono::steady_clock::now();
}

double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::uintmax_t FolderSize(const fs::path& folder)
{
    std::uintmax_t size = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            size += entry.file_size();
    return size;
}

class StoppedEngine : public IMainLoop {
public:
    bool Stop() override { return true; }
    bool Start() override { return true; }
    bool IsRunning() override { return false; }
};

class NoStores : public IDataArchiveRestoreView {
public:
    void ShowStep(const std::string&) override {}
    void EndStep() override {}
    void ReleaseDataFolder() override {}
    void ReloadDataFolder() override {}
    void UpgradeRestoredData() override {}
};

} // namespace

int main(int argc, char** argv)
{
    double scale = 1.0;
    fs::path root = fs::temp_directory_path() / "pursuivo-backup-bench";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--scale") == 0)
            scale = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--folder") == 0)
            root = argv[i + 1];
    }
    fs::remove_all(root);
    const fs::path data = root / "data";
    fs::create_directories(data / "Lists" / "1");
    std::ofstream(data / "Zoba.cfg") << "[Schema]\nVersion=12\n";
    std::ofstream(data / "LISTS.CST") << "lists";
    MakeMembers(data / "Lists" / "1" / "members.db3", int(1000000 * scale));
    MakeMessages(data / "Mail" / "Outbox", int(20000 * scale));
    std::printf("data folder: %.0f MB\n", FolderSize(data) / 1e6);

    auto start = Start();
    Check(RunProcessAndWait({"tar", "czf", (root / "tar.tgz").string(), "-C", data.string(),
                             "."}) == 0,
          "tar czf");
    const double tarBackup = Seconds(start);
    start = Start();
    Check(CDataArchive::CompressFolderRecursively(data, root / "ours.tgz"), "backup");
    const double ourBackup = Seconds(start);
    std::printf("backup:  tar czf %.2f s (%.0f MB), ours %.2f s (%.0f MB), ours/tar %.2f\n",
                tarBackup, fs::file_size(root / "tar.tgz") / 1e6, ourBackup,
                fs::file_size(root / "ours.tgz") / 1e6, ourBackup / tarBackup);

    fs::create_directories(root / "tar-restored");
    start = Start();
    Check(RunProcessAndWait({"tar", "xzf", (root / "tar.tgz").string(), "-C",
                             (root / "tar-restored").string()}) == 0,
          "tar xzf");
    const double tarRestore = Seconds(start);
    StoppedEngine engine;
    NoStores view;
    start = Start();
    Check(CDataArchiveRestoreBuilder::Run(root / "ours.tgz", data, engine, view), "restore");
    const double ourRestore = Seconds(start);
    start = std::chrono::steady_clock::now();
    WaitForReplacedDataRemoval();
    const double ourRemove = Seconds(start);
    // Our restore also removes the data it replaced; tar's counterpart of that is an rm -rf.
    start = Start();
    Check(RunProcessAndWait({"rm", "-rf", (root / "tar-restored").string()}) == 0, "rm -rf");
    const double tarRemove = Seconds(start);
    std::printf("restore: tar xzf %.2f s, ours %.2f s, ours/tar %.2f\n", tarRestore, ourRestore,
                ourRestore / tarRestore);
    std::printf("removing the replaced data afterwards: ours %.2f s in the background, rm -rf "
                "%.2f s\n",
                ourRemove, tarRemove);
    fs::remove_all(root);
    return 0;
}
