// One run of the processing stage over the inbox: every stored message that is not yet processed
// goes through each list bound to its incoming account, is forwarded when no list acted on it,
// no list's loop guard caught it and the account asks for that, and has the rules' work
// committed; then its flags say what happened (2 a list acted, 1 to be removed from the server,
// 8 processed) and the account's message walk stores them.
//
// Received mail is outside input: a message that breaks one list's rules is logged and the other
// lists still see it; one whose processing fails as a whole (its forward or its commit) has the
// rules' work undone, keeps its stored flags so that the next cycle tries it again, and the walk
// goes on with the next message. Only a pause or stop ("User cancel") ends the walk early.
//
// A message's work is one unit: the rules' member changes are one transaction of the member
// store, committed right after the mail they composed reaches the job store. A kill -9 before
// that leaves none of the message's mail or member changes (an action-log line may stay);
// between the mail's commit and the members' commit, or between that and the walk's write of
// its flags, it leaves the mail (and the members) stored and the message unprocessed: the next
// cycle runs it again, and mail composed before the kill may go twice. That is the lesser harm:
// the other orders lose a subscriber's confirmation for good, or leave a member that the rules
// had not finished (active before confirming).
#pragma once

#include "receivedaemon/Account.h"
#include "receivedaemon/Message.h"

#include "applydaemon/Filter.h"
#include "applydaemon/IMessenger.h"
#include "datalayer/CMailingList.h"
#include "engine/ApplyRulesProgressHandler.h"

#include <cstdint>
#include <exception>
#include <string>

class StoredMessageProcessor {
public:
    // None of the arguments is owned; all must outlive the processor. The messenger is the one
    // the filter was built over: forwards join the rules' mail and are committed with it.
    // `progress` may be null.
    StoredMessageProcessor(DataLayer::CMailingLists& lists, ApplyDaemon::Filter& filter,
                           ApplyDaemon::IMessenger& messenger, ApplyRulesProgressHandler* progress);

    // Every stored message of the account. A failure of a message or of the walk itself is
    // logged and kept for RaiseFirstFailure; "User cancel" passes on.
    void ProcessAccountMessages(std::int64_t accountId, ReceiveDaemon::Account& account);
    // One message; nothing when it is processed already. Its flags change only once its work is
    // committed. Throws "User cancel" when the engine is paused or stopping, at the start or
    // between lists.
    void ProcessStoredMessage(std::int64_t accountId, const ReceiveDaemon::Account& account,
                              ReceiveDaemon::Message& message);
    // Raises the first failure that ProcessAccountMessages kept, so that the stage reports it
    // once every account had its turn.
    void RaiseFirstFailure();

private:
    // What the bound lists made of a message: its flag bits, and whether a loop guard caught it.
    struct Verdict {
        std::int32_t flags = 0;
        bool looping = false;
    };
    Verdict ApplyBoundLists(std::int64_t accountId, const std::string& text,
                            const std::string& uid);
    Verdict ApplyListToMessage(const DataLayer::CMailingList& list, const std::string& text,
                               const std::string& uid);
    // The index of the first live list at or after `start` that reads the account; -1 when none.
    int FindNextListOfAccount(std::int64_t accountId, int start) const;
    void ForwardUnhandledMessage(const ReceiveDaemon::Account& account, const Verdict& verdict,
                                 const std::string& text);
    // Marks the walk as cancelled, so that no handler takes the cancel for a failure.
    void ThrowIfAborted();
    // Logs the exception being handled after `what` and keeps it when it is the first.
    void KeepFailure(const std::string& what);

    DataLayer::CMailingLists& lists_;
    ApplyDaemon::Filter& filter_;
    ApplyDaemon::IMessenger& messenger_;
    ApplyRulesProgressHandler* progress_;
    std::exception_ptr firstFailure_;
    bool cancelled_ = false;
};
