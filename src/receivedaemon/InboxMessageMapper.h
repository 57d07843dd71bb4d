// The table "inbox_messages" of incoming.db3: the downloaded messages that wait for the rules and
// for their removal from the server, one row per message, under the id of their account.
//
// The message text is stored as one Base64 encoded word (EncodeHeaderWord: a line feed after
// every 72 characters), so any bytes, CR LF and 8-bit text included, come back as they went in;
// the received time as Boost's simple text ("2012-Sep-19 14:03:07").
//
// Writes, walks and deleting an account's rows validate the account id first
// (ValidateAccountId); loading and finding do not. Each write is one transaction, or part of the
// caller's when one is open on the calling thread's connection, so a kill -9 leaves it done or
// not at all.
#pragma once

#include "receivedaemon/Message.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class SqliteDatabase;

namespace ReceiveDaemon::Implementation {

class InboxMessageMapper {
public:
    using MessageFunction = std::function<void(Message& message)>;

    explicit InboxMessageMapper(SqliteDatabase& database);

    // Creates the table when the file has none.
    void EnsureTable();

    // Adds the message as a new row, also one saved before: its id becomes the row id, its
    // modified mark is cleared.
    void InsertMessage(std::int64_t accountId, Message& message);
    // Inserts a message never saved (id -1), else rewrites its row; Exception "Invalid message
    // id" when the row is gone. Clears the modified mark.
    void SaveMessage(std::int64_t accountId, Message& message);
    // False, the message untouched, when there is no row of that id.
    bool LoadMessage(std::int64_t id, Message& message);
    // The account's first message with that UID; null when there is none.
    std::unique_ptr<Message> FindMessageByUid(std::int64_t accountId, const std::string& uid);
    std::vector<std::int64_t> ListMessageIds(std::int64_t accountId);
    // Loads each of the account's messages in turn, calls the function with it and saves it when
    // the function left it modified, before the next is loaded. Rows removed meanwhile are
    // skipped. An exception ends the walk; messages saved before stay saved.
    void ForEachMessage(std::int64_t accountId, const MessageFunction& function);
    void DeleteAccountMessages(std::int64_t accountId);
    // Removes the account's messages that have every one of the required bits and none of the
    // forbidden ones.
    void DeleteMessages(std::int64_t accountId, std::int32_t requiredBits,
                        std::int32_t forbiddenBits);

private:
    void WriteMessage(std::int64_t accountId, Message& message, bool isInsert,
                      std::string_view sql);

    SqliteDatabase& database_;
};

} // namespace ReceiveDaemon::Implementation
