// The custom-field values of older member tables: "<members file>.fields.db3", one row per
// member keyed by the member's record id, one TEXT column per field named like the field. Names
// are checked before they reach any statement, also those read back from the file, and quoted
// as identifiers.
#pragma once

#include "sqlite3x/SqliteDatabase.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Upgrade {

// Not empty, no backtick, no two hyphens in a row.
bool IsValidFieldName(const std::string& name);
// Names beginning with "__" and longer than two characters hold values the program keeps itself.
bool IsHiddenFieldName(const std::string& name);

class CCustomFieldMapper : public SqliteDatabase {
public:
    // Opens (creating when missing) and brings the schema to version 1.
    explicit CCustomFieldMapper(const std::filesystem::path& path);
    ~CCustomFieldMapper() override;

    // Every column but "record_id", hidden fields included. A column whose name fails the check
    // raises "Invalid character(s) used.": such a file was not written by the program.
    std::vector<std::string> GetColumnNames();
    std::vector<std::string> GetFieldNames();
    bool HasField(const std::string& name);
    void AddField(const std::string& name);
    // Rebuilds the table without the column; nothing when there is no such column.
    void DropField(const std::string& name, bool ownTransaction = true);

    // "" when there is no row, no such column, or the file cannot be read.
    std::string GetValue(std::int64_t recordId, const std::string& name);
    std::map<std::string, std::string> GetValues(std::int64_t recordId);
    // Adds the column when needed; "Unable to set custom field value." when it cannot store.
    void SetValue(std::int64_t recordId, const std::string& name, const std::string& text);
    void DeleteRecord(std::int64_t recordId);
    // Whether any member has a row.
    bool HasRecords();
    void Clear();
    void DropTables();

    // One transaction around many changes of the calling thread; a failed commit is raised.
    void BeginTransaction();
    void CommitTransaction();

    class RowReader;

private:
    void CreateSchema();
    bool TryStore(std::int64_t recordId, const std::string& name, const std::string& text);

    std::unique_ptr<SqliteDatabase::ScopedTransaction> transaction_;
};

// Reads the values of many records in a row. GetValues alone takes and gives back the file's lock
// and reads the column names on every call; the reader reads the names once and keeps the file in
// one transaction while it lives. A transaction that cannot begin (the file busy) leaves every
// read to take the lock itself, as GetValues would.
class CCustomFieldMapper::RowReader {
public:
    explicit RowReader(CCustomFieldMapper& fields);
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // What GetValues returns for the record, by the columns the file had when the reader began;
    // raises what GetValues would.
    std::map<std::string, std::string> GetValues(std::int64_t recordId);

private:
    CCustomFieldMapper& fields_;
    std::unique_ptr<ScopedTransaction> transaction_;
    std::vector<std::string> names_;
    std::string select_;
    std::exception_ptr namesFailure_; // reading the names failed: every read raises it
};

} // namespace Upgrade
