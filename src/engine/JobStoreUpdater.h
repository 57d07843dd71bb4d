// Keeps pending outgoing mail in step with the data it was made from: a member who leaves a list
// gets none of that list's queued mail, a blocked address gets nothing at all, the jobs of a
// deleted list go, the job of a deleted template goes, a follow-up's new name becomes its job's
// name, and a changed template is announced to the job store. The updater listens to the data
// stores' change signals and turns each event into one call of the job store (ITargetJobStore,
// implemented by the job store glue). Removals inside a batch (a bulk deletion of members, a bulk
// block; both kinds share one depth and one collection, so a batch nested in another is applied
// when the outer one ends) are collected and applied in one call when the batch ends.
//
// The signals fire on whichever thread changes the data. A mutex guards the batch depth and the
// collection only; the job store is always called without it, so events of other threads are
// not held up by a long job store call. Failures of the job store reach the thread that fired.
#pragma once

#include "datalayer/TemplateSignals.h"
#include "engine/TemplateJobDeleter.h"
#include "memberdaemon/DataChangeSignals.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace DataLayer {
class CMailingList;
}

class JobStoreUpdater {
public:
    using ProgressFunction = std::function<void()>;
    // Addresses by the GUID of the list whose jobs they leave; the empty GUID means every job.
    using AddressesByList = std::map<std::string, std::vector<std::string>>;
    // Whether the address is a member of the list with the GUID.
    using MembershipTest =
        std::function<bool(const std::string& listGuid, const std::string& email)>;
    // The addresses as the member store holds them, in any list, of these addresses' mailboxes.
    using StoredSpellings =
        std::function<std::vector<std::string>(const std::vector<std::string>& addresses)>;

    // The job of a template goes through the deleter's one call.
    class ITargetJobStore : public ITemplateJobDeleter {
    public:
        // The jobs made for the list alone go. A job made for other lists too stays theirs: it
        // loses the unsent recipients that are members of this list and of none of its other
        // lists, and names this list no more. The membership test holds during the call only.
        virtual void DeleteJobsOfSourceList(const std::string& listGuid,
                                            const MembershipTest& isMember,
                                            const ProgressFunction& progress) = 0;
        // Per GUID, the unsent recipients with those addresses leave that list's jobs; in a job
        // made for other lists too, an address that is a member of one of them stays.
        virtual void RemoveUnsentRecipients(const AddressesByList& addresses,
                                            const MembershipTest& isMember,
                                            const ProgressFunction& progress) = 0;
        virtual void RemoveUnsentRecipientsEverywhere(const std::string& address) = 0;
        virtual void RenameJobOfTemplate(const std::string& templateUri,
                                         const std::string& name) = 0;
        // Tells the job store's listeners that the template of its job changed.
        virtual void TouchJobOfTemplate(const std::string& templateUri) = 0;
    };

    // Connects to the signals for the updater's lifetime; the target must outlive it. `isMember`
    // asks the member store whether an address that left one list is still on another; without
    // it, nobody is. `spellings` gives the other spellings of a blocked mailbox that members
    // have (an older members file may hold one mailbox under several): queued mail to them goes
    // too. Without it, only the blocked address's own.
    JobStoreUpdater(ITargetJobStore& target, DataChangeSignals& signals,
                    TemplateSignals& templateSignals, MembershipTest isMember = {},
                    StoredSpellings spellings = {});
    JobStoreUpdater(const JobStoreUpdater&) = delete;
    JobStoreUpdater& operator=(const JobStoreUpdater&) = delete;

    void BeginBatch();
    // Ending the outermost batch applies what it collected, with the batch's progress.
    void EndBatch(const ProgressFunction& progress);
    void OnMemberDeleted(const std::string& address, const std::string& listGuid);
    void OnAddressBlocked(const std::string& address);
    void OnListDeleting(const DataLayer::CMailingList& list, const ProgressFunction& progress);
    void OnFollowUpRenamed(const std::string& templateUri, const std::string& name);
    void OnTemplateRemoved(const std::string& templateUri);
    void OnTemplateChanged(const std::string& templateUri);

private:
    // Collects the removal when a batch is open; false when it is to be applied now.
    bool Collect(const std::string& listGuid, const std::string& address);
    // The blocked addresses and the other spellings of their mailboxes that members have.
    std::vector<std::string> WithStoredSpellings(std::vector<std::string> blocked) const;

    ITargetJobStore& target_;
    MembershipTest isMember_;
    StoredSpellings spellings_;
    std::mutex batchMutex_; // guards batchDepth_ and collected_
    int batchDepth_ = 0;
    AddressesByList collected_;
    std::vector<boost::signals2::scoped_connection> connections_;
};
