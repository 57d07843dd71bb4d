// ReceiveDaemon::Implementation::PopMessageReceiver: how an account talks to its POP3 server.
// An account owns one receiver and drives it in a fixed order: configure, connect, count the
// messages, ask for each whether it was taken already, retrieve it into a file, remember it as
// taken, delete it, disconnect. The receiver keeps the account's known UIDs (table "uids") in
// step with the server: it forgets, at each disconnect, the UIDs the server no longer lists.
//
// Operations with a flag result leave the reason in the calling thread's last error when they
// fail; none throws. Message numbers are the server's for the current connection, from 1. One
// thread at a time.
#pragma once

#include "receivedaemon/AccountUids.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

class CMimeHeader;

namespace ReceiveDaemon::Implementation {

class PopMessageReceiver {
public:
    // Called once per retrieved message with its header (LF line ends) and its UID.
    using HeadersFunction = std::function<void(const std::string& header, const std::string& uid)>;
    // Asked during long work; true stops the work, which then fails.
    using CancelQuery = std::function<bool()>;

    virtual ~PopMessageReceiver() = default;

    // The server and login of the next connections; forgets the account. A time-out of 0 or
    // less means 30 seconds. Always true.
    virtual bool Configure(const std::string& hostName, const std::string& login,
                           const std::string& password, int port, int timeout) = 0;
    // Configure, and the account whose known UIDs the receiver consults and changes.
    virtual bool ConfigureAccount(const std::string& hostName, const std::string& login,
                                  const std::string& password, int port, int timeout,
                                  const AccountUids& account) = 0;
    // Connects and logs in. On failure no connection is left open.
    virtual bool Connect() = 0;
    virtual bool GetMessageCount(int& count) = 0;
    // Writes `initialText` to the file, replacing it, then appends the message as the server
    // sends it (CR LF line ends). A message larger than the size limit is cut before the line
    // that passes the limit and counts as retrieved (IsLastRetrievalCut tells).
    virtual bool RetrieveMessage(int number, const std::filesystem::path& file,
                                 const std::string& initialText,
                                 const HeadersFunction& headers) = 0;
    bool RetrieveMessage(int number, const std::filesystem::path& file,
                         const std::string& initialText)
    {
        return RetrieveMessage(number, file, initialText, {});
    }
    // Marks the message for deletion; the server deletes it when the connection ends with
    // Disconnect, and not at all when the connection breaks before.
    virtual bool DeleteMessage(int number) = 0;
    // True when the message's UID is known for the account. False with an empty last error
    // for a new message, with a text when it cannot be told.
    virtual bool IsMessageRead(int number) = 0;
    // Records the message's UID as known for the account (true when it was known already).
    virtual bool MarkMessageRead(int number) = 0;
    virtual bool GetMessageSize(int number, std::int64_t& size) = 0;
    virtual bool GetMessageUid(int number, std::string& uid) = 0;
    // The number the message with that UID has on this connection.
    virtual bool FindMessageNumber(const std::string& uid, int& number) = 0;
    virtual bool GetMessageHeaders(int number, CMimeHeader& header) = 0;
    // Forgets the account's UIDs that the server no longer lists, then ends the session (QUIT),
    // which makes the deletions take effect. When that forgetting fails, the connection is
    // dropped without QUIT, so no deletion takes effect, and the result is false.
    virtual bool Disconnect() = 0;
    // Protocol trace into "PopTrace.txt" of the folder, and copies of retrieved messages in
    // its folder "Received".
    virtual void SetTrace(bool on, const std::filesystem::path& folder) = 0;
    virtual void SetMaxMessageSize(int kilobytes) = 0;
    virtual void SetProgressCallback(CancelQuery cancelled) = 0;
    virtual void ClearProgressCallback() = 0;

    // Whether the last successful RetrieveMessage stopped at the size limit.
    virtual bool IsLastRetrievalCut() const = 0;
};

} // namespace ReceiveDaemon::Implementation
