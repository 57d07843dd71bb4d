// What the outgoing mail queue needs of the send daemon, which lies above the engine: the
// outgoing accounts, storing a message file in an account's queue or priority folder, counting
// and listing what waits there, and the report of each message sent or failed. The send daemon
// implements it; the engine builds its queue over the store in the send daemon's slot when that
// store implements it.
//
// Flag results; failures leave the reason as the calling thread's last error.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class IOutgoingSendEvents {
public:
    virtual ~IOutgoingSendEvents() = default;
    // Called on the sender threads, several at once, while the message file still lies at
    // `file`.
    virtual void OnMessageSent(const std::string& accountId, const std::filesystem::path& file) = 0;
    virtual void OnMessageFailed(const std::string& accountId, const std::filesystem::path& file,
                                 const std::string& error) = 0;
};

class IOutgoingTransport {
public:
    using FileVisitor = std::function<void(const std::filesystem::path& file)>;

    virtual ~IOutgoingTransport() = default;

    // The ids of all outgoing accounts (their folder names), in the order the outbox lists them.
    virtual bool GetAccountIds(std::vector<std::string>& ids) = 0;
    // Saves the MIME text (LF line ends) as a new message file in the account's queue.
    virtual bool QueueMessage(const std::string& accountId, const std::string& mimeText) = 0;
    // The same into the account's ".Priority" folder; false, storing nothing, when the account
    // has no such folder.
    virtual bool QueuePriorityMessage(const std::string& accountId,
                                      const std::string& mimeText) = 0;
    // The message files of the account's queue and of those in flight (not priority ones); false
    // when the account has no folder or counting fails.
    virtual bool GetQueuedMessageCount(const std::string& accountId, std::size_t& count) = 0;
    // Every message file waiting in the account's queue, then in its ".Priority" folder; false,
    // visiting nothing, when the account folder or its priority folder cannot be opened.
    virtual bool ForEachQueuedMessageFile(const std::string& accountId,
                                          const FileVisitor& visitor) = 0;
    // The handler is told of every message sent or failed until it is removed; it is not owned.
    virtual void AddSendEventHandler(IOutgoingSendEvents& handler) = 0;
    virtual void RemoveSendEventHandler(IOutgoingSendEvents& handler) = 0;
};
