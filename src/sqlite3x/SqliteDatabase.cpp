#include "sqlite3x/SqliteDatabase.h"

#include "sqlite3x/Sqlite3Reader.h"

#include <stdexcept>
#include <system_error>

SqliteDatabase::SqliteDatabase() = default;

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path)
{
    SetPath(path);
}

SqliteDatabase::~SqliteDatabase() = default;

void SqliteDatabase::SetPath(const std::filesystem::path& path)
{
    std::lock_guard lock(databaseMutex_);
    path_ = path.string();
    writers_ = std::make_shared<sqlite3x::WriterQueue>();
    if (ownWrites_)
        ownWrites_ = std::make_shared<sqlite3x::OwnWrites>(path_);
    pool_.CloseAll();
}

void SqliteDatabase::FollowOwnWrites()
{
    std::lock_guard lock(databaseMutex_);
    if (ownWrites_) {
        ownWrites_->ReadNote();
        return;
    }
    if (path_.empty() || path_ == MemoryPath)
        return;
    ownWrites_ = std::make_shared<sqlite3x::OwnWrites>(path_);
    pool_.CloseAll(); // the next connections follow
}

std::shared_ptr<sqlite3x::OwnWrites> SqliteDatabase::GetOwnWrites()
{
    std::lock_guard lock(databaseMutex_);
    return ownWrites_;
}

std::shared_ptr<sqlite3x::sqlite3_connection> SqliteDatabase::GetConnection()
{
    if (auto connection = pool_.Find()) // the usual case needs neither lock
        return connection;
    std::lock_guard lock(databaseMutex_);
    if (auto connection = pool_.Find())
        return connection;
    auto connection = OpenConnection();
    pool_.Add(connection);
    return connection;
}

std::shared_ptr<sqlite3x::sqlite3_connection> SqliteDatabase::OpenConnection()
{
    if (path_ != MemoryPath && !path_.empty()) {
        std::error_code ignored; // a folder that cannot be made shows in the open that follows
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ignored);
    }
    auto connection = std::make_shared<sqlite3x::sqlite3_connection>(path_);
    connection->setbusytimeout(BusyTimeoutMilliseconds);
    if (!writers_)
        writers_ = std::make_shared<sqlite3x::WriterQueue>();
    connection->setwriterqueue(writers_);
    connection->setownwrites(ownWrites_);
    return connection;
}

void SqliteDatabase::CloseAllConnections()
{
    std::lock_guard lock(databaseMutex_);
    pool_.CloseAll();
}

int SqliteDatabase::Execute(std::string_view sql)
{
    std::shared_ptr<sqlite3x::sqlite3_connection> connection = GetConnection();
    return connection->executenonquery(sql);
}

int SqliteDatabase::ExecuteInt(std::string_view sql)
{
    std::shared_ptr<sqlite3x::sqlite3_connection> connection = GetConnection();
    return connection->executeint(sql);
}

void SqliteDatabase::DropTable(const std::string& name)
{
    std::string quoted;
    for (char character : name) {
        quoted += character;
        if (character == '`')
            quoted += '`';
    }
    Execute("DROP TABLE IF EXISTS `" + quoted + "`;");
}

std::vector<std::string> SqliteDatabase::GetTableNames()
{
    std::shared_ptr<sqlite3x::sqlite3_connection> connection = GetConnection();
    sqlite3x::sqlite3_command command(*connection,
                                      "SELECT name FROM sqlite_master WHERE type = 'table';");
    sqlite3x::sqlite3_reader reader = command.executereader();
    std::vector<std::string> names;
    while (reader.read())
        names.push_back(reader.getstring(0));
    return names;
}

void SqliteDatabase::Wipe()
{
    std::lock_guard lock(databaseMutex_);
    if (path_ == MemoryPath) {
        for (const std::string& name : GetTableNames()) {
            if (!name.starts_with("sqlite_")) // SQLite's own tables go with the user tables
                DropTable(name);
        }
        return;
    }
    pool_.CloseAll();
    DeleteDatabaseFiles();
    if (ownWrites_) // the note went with the file
        ownWrites_ = std::make_shared<sqlite3x::OwnWrites>(path_);
}

// A journal left beside a deleted file would be played back into the new file of the same name,
// so the journal files go too. A retry while another program holds the file belongs here once
// the retrying file helpers exist; on Linux an open file does not stop its deletion.
void SqliteDatabase::DeleteDatabaseFiles()
{
    if (path_.empty())
        return;
    for (const char* suffix : {"-journal", "-wal", "-shm", sqlite3x::OwnWrites::kNoteSuffix, ""}) {
        std::error_code error;
        std::filesystem::remove(path_ + suffix, error);
        if (error)
            throw std::runtime_error("Cannot delete file; access violation?");
    }
}

SqliteDatabase::ScopedTransaction::ScopedTransaction(SqliteDatabase& database)
    : connection_(database.GetConnection())
{
    if (!connection_->intransaction())
        transaction_ = std::make_unique<sqlite3x::sqlite3_transaction>(*connection_);
}

SqliteDatabase::ScopedTransaction::~ScopedTransaction() = default;

void SqliteDatabase::ScopedTransaction::Commit()
{
    if (!transaction_)
        return;
    transaction_->commit();
    transaction_.reset();
}
