// The table "uids" of incoming.db3: per account, the server UIDs (UIDL) of the messages already
// taken from its mailbox, so that a message left on the server is downloaded once only.
//
// Every operation validates the account id first (ValidateAccountId) and runs on the calling
// thread's connection; the writes are each one transaction, or part of the caller's when one is
// open on that connection. Nothing enforces uniqueness: adding a UID twice stores two rows, and
// removing it removes both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SqliteDatabase;

namespace ReceiveDaemon::Implementation {

class UidMapper {
public:
    using UidFunction = std::function<void(const std::string& uid)>;

    explicit UidMapper(SqliteDatabase& database);

    // Creates the table with its index when the file has no table "uids".
    void EnsureTable();

    void AddUid(std::int64_t accountId, const std::string& uid);
    bool HasUid(std::int64_t accountId, const std::string& uid);
    // Removing a UID that is not there is no error (a debug trace says so).
    void RemoveUid(std::int64_t accountId, const std::string& uid);
    // RemoveUid of each, all in one transaction: a kill -9 leaves all of them or none.
    void RemoveUids(std::int64_t accountId, const std::vector<std::string>& uids);
    // Reads all UIDs of the account first, then calls the function once for each, so the
    // function may remove UIDs of the account as it goes.
    void ForEachUid(std::int64_t accountId, const UidFunction& function);
    void DeleteAccountUids(std::int64_t accountId);

private:
    SqliteDatabase& database_;
};

} // namespace ReceiveDaemon::Implementation
