// The versioned schema of incoming.db3's accounts table. Version 1 is the table without "type";
// version 2 adds it and gives every existing row the POP3 type, the only type there was before.
// The tables "uids" and "inbox_messages" are not versioned: the store creates them when missing.
#pragma once

#include "sqlite3x/SqliteMigration.h"

#include <memory>

namespace ReceiveDaemon::Implementation {

class AccountMapperMigration : public SqliteMigration {
public:
    explicit AccountMapperMigration(std::shared_ptr<sqlite3x::sqlite3_connection> connection);
};

} // namespace ReceiveDaemon::Implementation
