/*
 * Turns Message objects into rows of a SQLite table and back. Inserts and updates share
 * WriteMessage, which checks the account and writes inside one transaction; reads share one column
 * list and ReadMessage, which decodes the text and clears the modified mark. ForEachMessage joins
 * both sides: it loads a message, lets the visitor change it and relies on that mark to decide
 * whether to write it back. EnsureTable has to have run on a new file before the other calls can
 * work.
 */
#include "receivedaemon/InboxMessageMapper.h"

#include "receivedaemon/Exception.h"
#include "receivedaemon/SimpleTimeText.h"
#include "receivedaemon/ValidateAccountId.h"

#include "mime/EncodedWords.h"
#include "mime/TransferEncodings.h"
#include "sqlite3x/SqliteDatabase.h"
#include "utility/text/TrimText.h"

namespace ReceiveDaemon::Implementation {

namespace {

// ReadMessage picks these columns by position, so a change of order here must be made there too.
// The trailing space lets callers append their WHERE clause directly.
const char* const kSelectColumns =
    "SELECT id, account_id, mime, flags, received_at, pop_number, uid FROM inbox_messages ";

// The column's bytes back. The stored form is one Base64 word; its bytes are taken as they are,
// whatever charset the word names (the Windows program named its code page), because they are
// the message as it came from the server. Any other text is read as header text.
std::string DecodeStoredMime(std::string_view column)
{
    // The raw path is taken only when a single Base64 word fills the whole trimmed column, which
    // is why parsed.next must equal its length. A word followed by more text goes to
    // DecodeHeaderText.
    std::string_view word = TrimWhiteSpace(column);
    EncodedWord parsed;
    if (ParseEncodedWord(word, 0, &parsed) && parsed.isBase64 && parsed.next == word.size()) {
        ByteVector bytes = Base64Decode(parsed.encodedText);
        return std::string(bytes.begin(), bytes.end());
    }
    return DecodeHeaderText(column);
}

// A message from the current row of a reader over kSelectColumns; the account id is not read.
Message ReadMessage(sqlite3x::sqlite3_reader& reader)
{
    Message message;
    message.SetId(reader.getint64(0));
    message.SetMime(DecodeStoredMime(reader.getstring(2)));
    message.AssignFlags(reader.getint(3));
    message.SetReceivedAt(ParseSimpleTime(reader.getstring(4)));
    message.SetPopNumber(reader.getint(5));
    message.SetUid(reader.getstring(6));
    // The setters above mark the message as modified. Without this reset ForEachMessage would
    // write back every message it loads, changed or not.
    message.SetModified(false);
    return message;
}

} // namespace

InboxMessageMapper::InboxMessageMapper(SqliteDatabase& database) : database_(database) {}

void InboxMessageMapper::EnsureTable()
{
    auto connection = database_.GetConnection();
    if (connection->tableexists("inbox_messages"))
        return;
    // INTEGER PRIMARY KEY makes id the SQLite row id, which is what insertid() returns in
    // WriteMessage. Nothing makes uid unique, so an account may hold the same one twice.
    connection->executenonquery(
        "CREATE TABLE inbox_messages (id INTEGER PRIMARY KEY, account_id INTEGER, mime TEXT, "
        "flags INTEGER, received_at DATETIME, pop_number INTEGER, uid TEXT);");
}

void InboxMessageMapper::InsertMessage(std::int64_t accountId, Message& message)
{
    WriteMessage(accountId, message, true,
                 "INSERT INTO inbox_messages (account_id, mime, flags, received_at, pop_number, "
                 "uid) VALUES (?, ?, ?, ?, ?, ?);");
}

void InboxMessageMapper::SaveMessage(std::int64_t accountId, Message& message)
{
    // A first save gives the message its row id, so saving the same object again takes the update
    // path below.
    if (message.GetId() == -1) {
        InsertMessage(accountId, message);
        return;
    }
    WriteMessage(accountId, message, false,
                 "UPDATE inbox_messages SET account_id = ?, mime = ?, flags = ?, received_at = ?, "
                 "pop_number = ?, uid = ? WHERE id = ?;");
}

// An insert (the message gets the new row id, also when it had one) or an update of the message's
// row, with the account check, in one transaction.
void InboxMessageMapper::WriteMessage(std::int64_t accountId, Message& message, bool isInsert,
                                      std::string_view sql)
{
    // The transaction opens before the account check, so the check and the write belong to the
    // same unit of work. Both statements name their first six parameters in the same order, which
    // lets one run of binds serve them.
    SqliteDatabase::ScopedTransaction work(database_);
    auto connection = database_.GetConnection();
    ValidateAccountId(*connection, accountId);
    sqlite3x::sqlite3_command command(*connection, sql);
    command.bind(1, accountId);
    command.bind(2, EncodeHeaderWord(message.GetMime()));
    command.bind(3, static_cast<int>(message.GetFlags()));
    command.bind(4, FormatSimpleTime(message.GetReceivedAt()));
    command.bind(5, static_cast<int>(message.GetPopNumber()));
    command.bind(6, message.GetUid());
    // Only the UPDATE has a seventh placeholder, the id in its WHERE clause.
    if (!isInsert)
        command.bind(7, message.GetId());
    // An UPDATE that matches no row is not an error to SQLite, so the row count is what reveals a
    // vanished message. The throw leaves before Commit.
    if (command.executenonquery() == 0)
        throw Exception("Invalid message id");
    std::int64_t id = isInsert ? connection->insertid() : message.GetId();
    work.Commit();
    // The message is touched only after Commit, so a write that throws leaves its id and modified
    // mark as they were, and a new message still counts as unsaved.
    message.SetId(id);
    message.SetModified(false);
}

bool InboxMessageMapper::LoadMessage(std::int64_t id, Message& message)
{
    auto connection = database_.GetConnection();
    sqlite3x::sqlite3_command select(*connection, std::string(kSelectColumns) + "WHERE id = ?;");
    select.bind(1, id);
    sqlite3x::sqlite3_reader reader = select.executereader();
    if (!reader.read())
        return false;
    message = ReadMessage(reader);
    return true;
}

std::unique_ptr<Message> InboxMessageMapper::FindMessageByUid(std::int64_t accountId,
                                                              const std::string& uid)
{
    auto connection = database_.GetConnection();
    // When several rows share the UID, ordering by id makes the lowest one win on every call.
    sqlite3x::sqlite3_command select(*connection,
                                     std::string(kSelectColumns) +
                                         "WHERE account_id = ? AND uid = ? ORDER BY id LIMIT 1;");
    select.bind(1, accountId);
    select.bind(2, uid);
    sqlite3x::sqlite3_reader reader = select.executereader();
    if (!reader.read())
        return nullptr;
    return std::make_unique<Message>(ReadMessage(reader));
}

std::vector<std::int64_t> InboxMessageMapper::ListMessageIds(std::int64_t accountId)
{
    auto connection = database_.GetConnection();
    sqlite3x::sqlite3_command select(*connection,
                                     "SELECT id FROM inbox_messages WHERE account_id = ?;");
    select.bind(1, accountId);
    sqlite3x::sqlite3_reader reader = select.executereader();
    std::vector<std::int64_t> ids;
    while (reader.read())
        ids.push_back(reader.getint64(0));
    return ids;
}

void InboxMessageMapper::ForEachMessage(std::int64_t accountId, const MessageFunction& function)
{
    ValidateAccountId(*database_.GetConnection(), accountId);
    // The ids are collected before the first visit, so no reader stays open while the function or
    // SaveMessage writes. Messages added during the walk are not visited.
    for (std::int64_t id : ListMessageIds(accountId)) {
        Message message;
        if (!LoadMessage(id, message))
            continue;
        function(message);
        if (message.IsModified())
            SaveMessage(accountId, message);
    }
}

void InboxMessageMapper::DeleteAccountMessages(std::int64_t accountId)
{
    ExecuteForAccount(database_, accountId, "DELETE FROM inbox_messages WHERE account_id = ?;");
}

void InboxMessageMapper::DeleteMessages(std::int64_t accountId, std::int32_t requiredBits,
                                        std::int32_t forbiddenBits)
{
    auto connection = database_.GetConnection();
    // With required bits 9 (1 and 8) and forbidden bits 20 (4 and 16), flags 11 match, since 11 &
    // 9 is 9 and 11 & 20 is 0. Flags 25 stay, since 25 & 20 is 16. Zero for either mask switches
    // that condition off.
    sqlite3x::sqlite3_command remove(
        *connection, "DELETE FROM inbox_messages WHERE account_id = ? AND (flags & ?) == ? AND "
                     "(flags & ?) == 0;");
    remove.bind(1, accountId);
    remove.bind(2, static_cast<int>(requiredBits));
    remove.bind(3, static_cast<int>(requiredBits));
    remove.bind(4, static_cast<int>(forbiddenBits));
    remove.executenonquery();
}

} // namespace ReceiveDaemon::Implementation
