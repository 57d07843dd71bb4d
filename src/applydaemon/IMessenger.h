// How the rules engine sends mail: replies, predefined messages to a list's members, forwards
// and redirects of a received message. What it sends collects in the messenger's transaction and
// reaches the job store only at Commit; Discard drops what was sent since the last Commit. The
// message delivery side implements it.
#pragma once

#include "datalayer/CMailingList.h"
#include "datalayer/CMessageInMem.h"
#include "mime/Message.h"
#include "utility/text/StringList.h"

#include <functional>
#include <string>
#include <vector>

namespace ApplyDaemon {

class IMessenger {
public:
    using Progress = std::function<void()>;

    virtual ~IMessenger() = default;

    // The template to the list's active and/or inactive members and to the address lines
    // (display name and address in angle brackets, or a bare address). Empty account ids: the
    // list's; empty job name: "Message to subscribers". `variables` is saved merge variables.
    virtual void SendMessage(const DataLayer::CMessageInMem& messageTemplate,
                             const DataLayer::CMailingList& list, bool toActiveMembers,
                             bool toInactiveMembers, const StringList& accountIds,
                             const std::vector<std::string>& addressLines,
                             const std::string& returnPath, const std::string& jobName,
                             const std::string& variables) = 0;
    // The template to the recipient text; when it is empty, to the message's Reply-To, else its
    // From.
    virtual void Reply(const CMessage& incoming, const DataLayer::CMessageInMem& messageTemplate,
                       const DataLayer::CMailingList& list, const std::string& recipient,
                       const std::string& returnPath, const std::string& variables) = 0;
    // The received message itself to the recipient through the given accounts.
    virtual void RedirectMessage(const CMessage& incoming, const std::string& recipient,
                                 const StringList& accountIds) = 0;
    // A copy of the message to the list's members and to the address lines.
    virtual void ForwardMessage(const CMessage& message, const DataLayer::CMailingList& list,
                                bool toActiveMembers, bool toInactiveMembers,
                                const std::vector<std::string>& addressLines,
                                const std::string& returnPath) = 0;
    virtual void CommitWithProgress(const Progress& progress) = 0;
    virtual void Commit() = 0;
    virtual void Discard() = 0;
};

} // namespace ApplyDaemon
