// The message templates of one "messages.db3": every stored message of the program (follow-ups,
// rule replies, footers, the message of each job) as its whole MIME text in table "templates",
// addressed by a URI text. Records derive their URIs from their keys; NewUri makes fresh ones.
//
// URIs compare exactly. Nothing keeps them unique; a lookup takes the first row. A soft-deleted
// row keeps its text, loses its URI (it becomes "") and carries the time of its deletion, so the
// URI is free again.
//
// Any thread may call; each works on its own connection (SqliteDatabase) and every read-and-write
// runs in one "begin immediate;" transaction, so writers of other threads and processes queue.
// The mapper takes no lock of its own. Files of either text encoding work: the Windows program's
// files are UTF-16, ours UTF-8.
#pragma once

#include "datalayer/TemplateSignals.h"

#include "sqlite3x/SqliteDatabase.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class SqliteTemplateMapper : public SqliteDatabase {
public:
    using Visitor = std::function<void(const std::string& uri, const std::string& mime)>;
    using Progress = std::function<void()>;

    // Opens the file (Open). `signals` may be null (nothing is announced); it is not owned.
    SqliteTemplateMapper(const std::filesystem::path& path, TemplateSignals* signals);

    // Switches to the file and creates the table and its index when they are missing.
    void Open(const std::filesystem::path& path);
    void CreateSchema();

    bool Exists(const std::string& uri);
    // The stored text; "" for a row without one. A URI without a row gets an empty row, so that
    // reading a template and later saving it address the same row.
    std::string GetMime(const std::string& uri);
    // The "Subject" of the stored header, read from the first 10,240 bytes of the text without
    // loading the rest. "" when there is no row, no text or no such field, and on any database
    // error.
    std::string GetSubject(const std::string& uri);
    // Replaces the text of the URI's row (and announces TemplateChanged once committed), or adds a
    // row for it.
    void PutMime(const std::string& uri, const std::string& mime);
    // A new GUID text in braces.
    static std::string NewUri();

    // Every row's URI, "" for soft-deleted rows, in the order SQLite returns them.
    std::vector<std::string> GetUris();
    // Every row, soft-deleted ones included. The visitor may write to this or another store.
    void ForEach(const Visitor& visitor);
    // Every row of the other store is written here through PutMime; `progress` (may be empty) is
    // called after each.
    void ImportFrom(SqliteTemplateMapper& other, const Progress& progress);

    // Announces TemplateRemoved, then frees the URI.
    void SoftDelete(const std::string& uri);
    void DropTable();
    // Announces every URI as removed, drops the table and deletes the file. Open must be called
    // again before the next use.
    void RemoveAll();

private:
    TemplateSignals* signals_;
};
