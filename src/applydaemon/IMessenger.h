// The port through which the rules engine hands outgoing mail to message delivery: replies,
// forwards, redirected loops and a rule's message to a whole list. Nothing reaches the job store
// before Commit; Discard drops what was handed in since the last commit. Message delivery
// implements it; the rules engine only calls it.
#pragma once

#include "datalayer/CMailingList.h"
#include "datalayer/CMessageInMem.h"
#include "engine/AutomaticReplyMark.h"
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

    // The template's message to the list's active and/or inactive members and to the address
    // lines (a display name with the address in angle brackets, or a bare address). Empty
    // account ids: the list's outgoing accounts.
    virtual void SendMessage(const DataLayer::CMessageInMem& messageTemplate,
                             const DataLayer::CMailingList& list, bool toActive, bool toInactive,
                             const StringList& accountIds,
                             const std::vector<std::string>& addressLines,
                             const std::string& returnPath, const std::string& jobName,
                             const std::string& variables) = 0;
    // The template as a reply to the incoming message; an empty recipient answers its Reply-To,
    // else its From. The reply is marked kAutoSubmittedField: kAutoRepliedValue (RFC 3834), so
    // that other automatic responders leave it unanswered; the rules never answer mail that
    // carries such a mark themselves.
    virtual void Reply(const CMessage& incoming, const DataLayer::CMessageInMem& messageTemplate,
                       const DataLayer::CMailingList& list, const std::string& recipient,
                       const std::string& returnPath, const std::string& variables) = 0;
    // A copy of the incoming message to the recipient alone, through the given accounts, with
    // the return path as its envelope sender (empty: its "From"). The copy loses "CC" and "BCC":
    // their addresses would receive it too, the list's own address among them.
    virtual void RedirectMessage(const CMessage& incoming, const std::string& recipient,
                                 const StringList& accountIds, const std::string& returnPath) = 0;
    // A copy of the message to the list's members and the address lines, as SendMessage.
    virtual void ForwardMessage(const CMessage& message, const DataLayer::CMailingList& list,
                                bool toActive, bool toInactive,
                                const std::vector<std::string>& addressLines,
                                const std::string& returnPath) = 0;
    virtual void CommitWithProgress(const Progress& progress) = 0;
    virtual void Commit() = 0;
    virtual void Discard() = 0;
};

} // namespace ApplyDaemon
