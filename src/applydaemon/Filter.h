// The rules engine of received mail. The engine's processing stage builds one filter per run,
// hands every stored message to every active list bound to the message's account (Apply), and
// commits once all lists have seen the message (Commit). For one message and one list, the list's
// bounce handling may take the message; otherwise loops and banned content are guarded against
// and the list's rules run from top to bottom: each rule that matches has its actions carried
// out as filter commands.
//
// Every command takes effect when it is made: members, blocked addresses and the action log are
// stored at once, mail waits in the messenger's transaction. Commit moves the mail into the job
// store and reports what was done; Discard, the clean-up when processing breaks off, drops the
// mail and undoes the stored changes, last first. Either leaves the filter empty for the next
// message.
//
// A list's rules are read once per filter: a rule changed while the stage runs takes effect in
// the next run. The filter runs on the engine's main thread and takes no lock of its own; the
// commands that change lists take the lists' lock.
#pragma once

#include "applydaemon/IMessenger.h"
#include "engine/UnsubscribeNotification.h"

#include "datalayer/CMailingList.h"
#include "engine/IncomingMailAccountInfo.h"
#include "memberdaemon/BannedContentStore.h"
#include "memberdaemon/BlockedAddressMapper.h"
#include "mime/Message.h"

#include <memory>
#include <string>
#include <vector>

namespace ApplyDaemon {

// What Apply did with a message for one list. The engine keeps `Handled` as the stored message's
// flag 2 and `DeleteFromServer` as its flag 1.
struct ApplyResult {
    bool Handled = false;          // a bounce was taken, a loop redirected, or a rule acted
    bool DeleteFromServer = false; // a rule asked for the message's removal from the server
    // The loop guard caught the message: it is our own mail come back, and must not be sent on
    // as mail no list handled (which would send it round again).
    bool LoopDetected = false;
};

class Filter {
public:
    // None of the arguments is owned; all must outlive the filter.
    Filter(IIncomingMailAccountInfo& accountInfo, DataLayer::CMailingLists& lists,
           IMessenger& messenger, DataLayer::BlockedAddressMapper& blocked,
           BannedContentStore& banned, UnsubscribeNotification& unsubscribed);
    ~Filter();
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Errors of the stores, the rules ("Error applying rule ...", "Invalid regular expression
    // ...") and the messenger leave Apply; the commands carried out before stay done and are
    // reported by the next Commit.
    ApplyResult Apply(const CMessage& message, const DataLayer::CMailingList& list);
    // The messenger's commit, then one sentence per command carried out since the last Commit or
    // Discard, in order, each also written to the log.
    std::vector<std::string> Commit();
    // Raises nothing: an undo or a messenger discard that fails is logged and the rest goes on.
    void Discard();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace ApplyDaemon
