// The follow-up run over every list: each active list with follow-ups is visited in turn, the
// members that may still receive one are picked by the member store on two columns, and each
// member whose next follow-up is due is handed to the list's sender and its new state registered
// in a unit of work. The commit policy decides when the members and the sender's work are
// written: members first, then the sender, so no follow-up is committed for a member whose
// queued state was not stored. A mailbox that a list holds in several rows (spellings an older
// file kept) gets each follow-up once, through the row MailboxCarrier.h chooses; the others are
// passed over, logged once per process for each row that carries it.
//
// A list that fails is logged and skipped: the members dispatched since its last commit keep
// their stored state and the sender's uncommitted work is dropped; when the sender's commit
// itself failed, the members just written as queued are put back. Later lists still run, and
// the first failure is raised once the run is over.
//
// The stop test is asked before each list and each member; a stop commits what the list has
// done so far and ends the run. Runs on the engine main thread; the only lock taken is the list
// collection's, while a list's view and members are taken.
#pragma once

#include "fupdaemon/FupFactories.h"

#include "datalayer/CMailingList.h"

#include <functional>
#include <string>
#include <vector>

namespace FupDaemon {

class FupScheduler {
public:
    using CommitAction = std::function<void()>;
    using StopTest = std::function<bool()>;
    // The member's e-mail address and the follow-up's display name.
    using FollowedUpHandler =
        std::function<void(const std::string& address, const std::string& followUpName)>;

    class ICommitPolicy {
    public:
        using CommitAction = FupScheduler::CommitAction;

        virtual ~ICommitPolicy() = default;
        // After each dispatched member.
        virtual void OnItem(const CommitAction& commit) = 0;
        // When a list is done, also after a stop request.
        virtual void Finish(const CommitAction& commit) = 0;
    };

    // None of the arguments is owned; all must outlive the scheduler.
    FupScheduler(FupDispatcherFactory& dispatchers, FupSenderFactory& senders,
                 TargetListInfoFactory& listInfos, ICommitPolicy& commitPolicy,
                 DataLayer::CMailingLists& lists);

    // Raised after each dispatched member.
    void ConnectFollowedUp(FollowedUpHandler handler);

    void Run(const StopTest& stop);

private:
    class ListRun;

    // False when a stop was requested during the list. `listName` is set as soon as known.
    bool RunList(int index, const StopTest& stop, std::string& listName);

    FupDispatcherFactory& dispatchers_;
    FupSenderFactory& senders_;
    TargetListInfoFactory& listInfos_;
    ICommitPolicy& commitPolicy_;
    DataLayer::CMailingLists& lists_;
    std::vector<FollowedUpHandler> followedUp_;
};

} // namespace FupDaemon
