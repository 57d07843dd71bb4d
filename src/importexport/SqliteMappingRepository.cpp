/*
 * Keeps each column mapping as one XML document in a SQLite table. The map becomes text before the
 * database is touched, and the text becomes a map again only after the query has ended, so archive
 * errors and database errors stay apart.
 */
#include "importexport/SqliteMappingRepository.h"

#include "importexport/ImportException.h"
#include "sqlite3x/DatabaseError.h"
#include "sqlite3x/Sqlite3Command.h"

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include <sstream>

namespace Import {
namespace {

std::string WriteDocument(const ColumnMap& mapping)
{
    std::ostringstream text;
    {
        boost::archive::xml_oarchive archive(text, 0);
        archive << boost::serialization::make_nvp("mapping", mapping);
    } // the archive writes its closing tags when it ends
    return text.str();
}

ColumnMap ReadDocument(const std::string& document)
{
    std::istringstream text(document);
    boost::archive::xml_iarchive archive(text, 0);
    ColumnMap mapping;
    // The name has to match the one in WriteDocument: with flags 0 the archive compares the tags
    // and throws on a mismatch.
    archive >> boost::serialization::make_nvp("mapping", mapping);
    return mapping;
}

} // namespace

SqliteMappingRepository::SqliteMappingRepository(const std::filesystem::path& databasePath)
{
    try {
        database_.SetPath(databasePath);
        // Save relies on UNIQUE here: INSERT OR REPLACE deletes the row whose key conflicts, and
        // without the constraint each save would add another row.
        database_.Execute("CREATE TABLE IF NOT EXISTS mappings "
                          "(id INTEGER PRIMARY KEY, key TEXT UNIQUE, mapping TEXT);");
        database_.Execute("CREATE INDEX IF NOT EXISTS mapping_by_key ON mappings (key);");
    } catch (const sqlite3x::database_error& error) {
        throw Exception(error.what());
    }
}

void SqliteMappingRepository::Save(const std::string& key, const ColumnMap& mapping)
{
    const std::string document = WriteDocument(mapping);
    try {
        // One statement: a kill leaves the old row or the new one.
        database_.ExecuteWithArgs("INSERT OR REPLACE INTO mappings (key, mapping) VALUES (?, ?);",
                                  key, document);
    } catch (const sqlite3x::database_error& error) {
        throw Exception(error.what());
    }
}

ColumnMap SqliteMappingRepository::Load(const std::string& key)
{
    std::string document;
    try {
        const auto connection = database_.GetConnection();
        sqlite3x::sqlite3_command command(*connection, "SELECT mapping FROM mappings WHERE key = ?;");
        command.bind(1, std::string_view(key));
        document = command.executestring();
    } catch (const sqlite3x::database_error&) {
        // The caller cannot tell this empty map from a saved mapping that has no entries.
        return {};
    }
    // Parsed outside the try, so a damaged document reaches the caller as an error and does not
    // pass for a missing mapping.
    return ReadDocument(document);
}

} // namespace Import
