// The one list of blocked e-mail addresses for all mailing lists, in table "blocked" of
// blocked.db3. Rules test senders against it and put senders on it, message delivery checks
// addresses against it, and the options page edits it through BlockedAddressEditor.
//
// Addresses are stored as given and compared by their mailbox (AddressIdentity, kept beside each
// address): an address that is another spelling of a stored one is not added again, and
// removing an address removes every spelling of its mailbox.
//
// Shared by the engine threads and the GUI thread: a recursive mutex serialises every operation
// of the object, and each thread works on its own connection. Add announces the address while it
// holds that mutex; AddMany announces its addresses after releasing it, between
// BlockedBatchBegin and BlockedBatchEnd.
#pragma once

#include "memberdaemon/DataChangeSignals.h"

#include "sqlite3x/SqliteDatabase.h"
#include "sqlite3x/SqliteMigration.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace DataLayer {

class BlockedAddressMapper {
public:
    static constexpr int SchemaVersion = 3;

    // Version 1 kept addresses unique with letter case; version 2 ignores case, and moving to it
    // keeps the first of the addresses that differ only in case; version 3 adds each address's
    // identity, which lookups compare.
    class Schema : public SqliteMigration {
    public:
        explicit Schema(std::shared_ptr<sqlite3x::sqlite3_connection> connection);
    };

    // `signals` may be null (then nothing is announced); it is not owned.
    BlockedAddressMapper(const std::filesystem::path& path, DataChangeSignals* signals);
    BlockedAddressMapper(const BlockedAddressMapper&) = delete;
    BlockedAddressMapper& operator=(const BlockedAddressMapper&) = delete;

    // Switches to the file and brings its schema up to date. A file of a later version is
    // refused with database_error.
    void Open(const std::filesystem::path& path);
    // Closes every connection to the file; the next use opens new ones.
    void Close();

    bool Contains(const std::string& address);
    // Adds the address unless it is there already, and announces it either way.
    void Add(const std::string& address);
    // Adds the missing addresses in one transaction, then announces every address of the list.
    // Nothing at all for an empty list.
    void AddMany(const std::vector<std::string>& addresses);
    // No announcement.
    void Remove(const std::string& address);
    void RemoveMany(const std::vector<std::string>& addresses);
    // Every address, in the order of the rows.
    std::vector<std::string> GetAll();

    // The file's database (shared by every store object on the file).
    SqliteDatabase& GetDatabase() const { return *database_; }

private:
    void InsertIfMissing(const std::string& address);
    void AnnounceBatch(const std::vector<std::string>& addresses);

    DataChangeSignals* signals_;
    std::shared_ptr<SqliteDatabase> database_;
    std::recursive_mutex storeMutex_; // held for the whole of every operation
};

} // namespace DataLayer
