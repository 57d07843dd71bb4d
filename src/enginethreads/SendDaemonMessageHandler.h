// The engine's listener on the send daemon: logs every message sent, books a "Send" action in
// the action log of the list the message came from, and numbers the sender threads in the
// engine's thread counter so that their log lines carry a short number.
//
// Its slots run on the send daemon's sender threads, several at once; the list store's mutex
// serialises the action-log appends. Nothing escapes a slot.
#pragma once

#include "senddaemon/SendDaemonEvents.h"

#include <filesystem>
#include <string>

class CMimeHeader;
class CThreadCounter;
namespace DataLayer {
class CMailingLists;
}
namespace SendDaemon {
class CSendDaemon;
}

class CSendDaemonMessageHandler : public SendDaemon::ISendDaemon_SendMessageEvents {
public:
    CSendDaemonMessageHandler(SendDaemon::CSendDaemon& daemon, DataLayer::CMailingLists& lists,
                              CThreadCounter& threadCounter);

    void SendDaemon_OnSendComplete(const std::string& accountId, const std::string& file,
                                   const std::string& sender, const std::string& recipients) override;
    void SendDaemon_OnSendError(const std::string& accountId, const std::string& file,
                                const std::string& sender, const std::string& recipients,
                                const std::string& error) override;
    void SendDaemon_OnThreadStart() override;
    void SendDaemon_OnThreadExit() override;

    // Appends a "Send" action for the recipient to the log of the message's origin list; nothing
    // for a message without one. Throws when the file cannot be read, its source hint is missing
    // or no live list has the origin id ("Invalid message origin").
    void AddSendActionToOriginList(const std::filesystem::path& file, const std::string& recipient);

private:
    void LogSentMessage(const std::string& accountId, const std::string& subject,
                        const std::string& sender, const std::string& recipient);
    void AddSendActionFromHeader(const CMimeHeader& header, const std::string& recipient);

    SendDaemon::CSendDaemon& daemon_;
    DataLayer::CMailingLists& lists_;
    CThreadCounter& threadCounter_;
};
