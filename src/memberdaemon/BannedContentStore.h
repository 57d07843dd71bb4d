// The application's one list of banned content: text fragments in table "banned_content" of
// banned.db3, against which the rules engine checks received messages (reading the table with
// its own statement through GetDatabase). The options page reads and rewrites the list through
// BannedContentEditor.
//
// Any thread may use the store; each works on its own connection and the store takes no lock of
// its own: SQLite's locking keeps a save and the engine's reading apart.
#pragma once

#include "sqlite3x/SqliteDatabase.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BannedContentStore {
public:
    // A stored fragment. Ids are valid only until the next SaveAll, which numbers the rows anew.
    struct Record {
        std::int64_t id;
        std::string content;
    };

    // Not open; every operation but Open raises std::runtime_error until it is.
    BannedContentStore();
    BannedContentStore(const BannedContentStore&) = delete;
    BannedContentStore& operator=(const BannedContentStore&) = delete;

    // Switches to the file and creates the table when it is missing; failures are raised.
    void Open(const std::filesystem::path& path);

    // Every fragment, in the order SQLite returns the rows.
    std::vector<Record> LoadAll();
    void ForEach(const std::function<void(std::int64_t, const std::string&)>& function);
    // Replaces every row by the texts, in their order, in one transaction: on failure the table
    // keeps its previous rows.
    void SaveAll(const std::vector<std::string>& contents);

    SqliteDatabase& GetDatabase() const;

private:
    std::shared_ptr<SqliteDatabase> database_;
};
