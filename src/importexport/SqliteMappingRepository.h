// The column mappings of import files in import.db3, one row per file path (compared exactly),
// each mapping kept as a Boost.Serialization XML archive of the map "mapping".
#pragma once

#include "importexport/ImportEditor.h"
#include "sqlite3x/SqliteDatabase.h"

#include <filesystem>

namespace Import {

class SqliteMappingRepository : public ImportEditor::MappingRepository {
public:
    // Creates the file and its table when missing; a database error is an Import::Exception.
    explicit SqliteMappingRepository(const std::filesystem::path& databasePath);

    // Replaces the row of the key. A database error is an Import::Exception.
    void Save(const std::string& key, const ColumnMap& mapping) override;
    // Empty when the key has no row or the database fails; an unreadable document throws the
    // archive's error.
    ColumnMap Load(const std::string& key) override;

private:
    SqliteDatabase database_;
};

} // namespace Import
