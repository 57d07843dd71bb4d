#include "datalayer/SqliteTemplateMapper.h"

#include "mime/MessageLayout.h"
#include "mime/MimeHeader.h"
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Reader.h"
#include "utility/runtime/Guid.h"

#include <cstdint>
#include <optional>
#include <string_view>

// What a kill -9 leaves: every change is one SQLite transaction (or one statement), so the file
// holds the state before or after it. RemoveAll commits the dropped table before it deletes the
// file; killed in between, the file is left without a table and the next Open creates it again.

namespace {

constexpr int subjectReadLimit = 10240; // bytes of the stored text that GetSubject reads

std::optional<std::int64_t> FindRowId(sqlite3x::sqlite3_connection& connection,
                                      const std::string& uri)
{
    sqlite3x::sqlite3_command command(connection, "SELECT id FROM templates WHERE uri = ?;");
    command.bind(1, uri);
    sqlite3x::sqlite3_reader reader = command.executereader();
    if (!reader.read())
        return std::nullopt;
    return reader.getint64(0);
}

} // namespace

SqliteTemplateMapper::SqliteTemplateMapper(const std::filesystem::path& path,
                                           TemplateSignals* signals)
    : signals_(signals)
{
    Open(path);
}

void SqliteTemplateMapper::Open(const std::filesystem::path& path)
{
    SetPath(path);
    CreateSchema();
}

void SqliteTemplateMapper::CreateSchema()
{
    ScopedTransaction transaction(*this);
    Execute("CREATE TABLE IF NOT EXISTS templates (id INTEGER PRIMARY KEY, uri TEXT, mime BLOB, "
            "deleted_at TIMEDATE);");
    Execute("CREATE INDEX IF NOT EXISTS templates_by_uri ON templates (uri);");
    transaction.Commit();
}

bool SqliteTemplateMapper::Exists(const std::string& uri)
{
    return ExecuteIntWithArgs("SELECT count (*) FROM templates WHERE uri = ?;", uri) > 0;
}

std::string SqliteTemplateMapper::GetMime(const std::string& uri)
{
    ScopedTransaction transaction(*this);
    auto connection = GetConnection();
    {
        sqlite3x::sqlite3_command command(*connection, "SELECT mime FROM templates WHERE uri = ?;");
        command.bind(1, uri);
        sqlite3x::sqlite3_reader reader = command.executereader();
        if (reader.read())
            return reader.getstring(0); // nothing was written: the guard's rollback is harmless
    }
    ExecuteWithArgs("INSERT INTO templates (uri) VALUES (?);", uri);
    transaction.Commit();
    return {};
}

// The text is read through incremental blob access, which hands out the bytes in the file's own
// encoding; the connection converts them, so UTF-16 files of the Windows program read alike.
std::string SqliteTemplateMapper::GetSubject(const std::string& uri)
{
    try {
        ScopedTransaction transaction(*this);
        auto connection = GetConnection();
        std::optional<std::int64_t> rowId = FindRowId(*connection, uri);
        if (!rowId)
            return {};
        std::string text =
            connection->readblob("main", "templates", "mime", *rowId, subjectReadLimit);
        CMimeHeader header;
        header.Parse(std::string_view(text).substr(0, HeaderEnd(text))); // LF or CR LF
        return header.GetValue("Subject");
    } catch (const sqlite3x::database_error&) {
        return {}; // a subject is only shown; a row without text has none
    }
}

void SqliteTemplateMapper::PutMime(const std::string& uri, const std::string& mime)
{
    ScopedTransaction transaction(*this);
    auto connection = GetConnection();
    std::optional<std::int64_t> rowId = FindRowId(*connection, uri);
    if (!rowId) {
        ExecuteWithArgs("INSERT INTO templates (uri, mime) VALUES (?, ?);", uri, mime);
        transaction.Commit();
        return;
    }
    ExecuteWithArgs("UPDATE templates SET mime = ? WHERE id = ?;", mime, *rowId);
    if (signals_) {
        TemplateSignals* signals = signals_;
        connection->aftercommit([signals, uri] { signals->TemplateChanged(uri); });
    }
    transaction.Commit();
}

std::string SqliteTemplateMapper::NewUri()
{
    return CreateGuidString(kGuidFormatRecordKey);
}

std::vector<std::string> SqliteTemplateMapper::GetUris()
{
    auto connection = GetConnection();
    sqlite3x::sqlite3_command command(*connection, "SELECT uri FROM templates;");
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<std::string> uris;
    while (reader.read())
        uris.push_back(reader.getstring(0));
    return uris;
}

// Each row is read completely and its statement reset before the visitor runs, so a visitor
// that writes never waits for a read lock of this thread.
void SqliteTemplateMapper::ForEach(const Visitor& visitor)
{
    std::vector<std::int64_t> rowIds;
    auto connection = GetConnection();
    {
        sqlite3x::sqlite3_command command(*connection, "SELECT id FROM templates;");
        sqlite3x::sqlite3_reader reader = command.executereader();
        while (reader.read())
            rowIds.push_back(reader.getint64(0));
    }
    for (std::int64_t rowId : rowIds) {
        std::string uri;
        std::string mime;
        {
            sqlite3x::sqlite3_command command(
                *connection, "SELECT uri, mime FROM templates WHERE id = ? LIMIT 1;");
            command.bind(1, rowId);
            sqlite3x::sqlite3_reader reader = command.executereader();
            if (!reader.read())
                continue; // deleted meanwhile
            uri = reader.getstring(0);
            mime = reader.getstring(1);
        }
        visitor(uri, mime);
    }
}

void SqliteTemplateMapper::ImportFrom(SqliteTemplateMapper& other, const Progress& progress)
{
    other.ForEach([this, &progress](const std::string& uri, const std::string& mime) {
        PutMime(uri, mime);
        if (progress)
            progress();
    });
}

void SqliteTemplateMapper::SoftDelete(const std::string& uri)
{
    if (signals_)
        signals_->TemplateRemoved(uri);
    ExecuteWithArgs("UPDATE templates SET deleted_at = datetime ('now'), uri = '' WHERE uri = ?;",
                    uri);
}

void SqliteTemplateMapper::DropTable()
{
    ScopedTransaction transaction(*this);
    SqliteDatabase::DropTable("templates");
    transaction.Commit();
}

void SqliteTemplateMapper::RemoveAll()
{
    std::vector<std::string> uris = GetUris();
    if (signals_) {
        for (const std::string& uri : uris)
            signals_->TemplateRemoved(uri);
    }
    DropTable();
    Wipe();
}
