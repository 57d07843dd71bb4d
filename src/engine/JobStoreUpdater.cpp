/*
 * Keeps jobs in step with data changes by turning signals into calls on the target store. Removed
 * members and blocked addresses are gathered while a batch is open and go out in a single call
 * when the outermost one ends; outside a batch they are passed on at once. Blocked addresses
 * travel under the empty list id and are first widened by their stored spellings. List, follow-up
 * and template signals bypass the batching.
 */
#include "engine/JobStoreUpdater.h"

#include "datalayer/CMailingList.h"

#include <unordered_set>
#include <utility>

JobStoreUpdater::JobStoreUpdater(ITargetJobStore& target, DataChangeSignals& signals,
                                 TemplateSignals& templateSignals, MembershipTest isMember,
                                 StoredSpellings spellings)
    : target_(target), isMember_(std::move(isMember)), spellings_(std::move(spellings))
{
    // Both kinds of batch, member removal and blocking, share one depth counter, so a blocking
    // batch inside a removal sends nothing of its own.
    connections_.emplace_back(signals.BeginRemoveMembers.connect([this] { BeginBatch(); }));
    connections_.emplace_back(signals.EndRemoveMembers.connect(
        [this](const ProgressFunction& progress) { EndBatch(progress); }));
    connections_.emplace_back(
        signals.MemberRemoved.connect([this](const std::string& address, const std::string& guid) {
            OnMemberDeleted(address, guid);
        }));
    connections_.emplace_back(signals.BlockedAddressAdded.connect(
        [this](const std::string& address) { OnAddressBlocked(address); }));
    connections_.emplace_back(signals.BlockedBatchBegin.connect([this] { BeginBatch(); }));
    connections_.emplace_back(signals.BlockedBatchEnd.connect([this] { EndBatch([] {}); }));
    connections_.emplace_back(signals.ListDeleting.connect(
        [this](DataLayer::CMailingList& list, const ProgressFunction& progress) {
            OnListDeleting(list, progress);
        }));
    connections_.emplace_back(signals.FollowUpRenamed.connect(
        [this](const std::string& uri, const std::string& name) { OnFollowUpRenamed(uri, name); }));
    connections_.emplace_back(templateSignals.TemplateRemoved.connect(
        [this](const std::string& uri) { OnTemplateRemoved(uri); }));
    connections_.emplace_back(templateSignals.TemplateChanged.connect(
        [this](const std::string& uri) { OnTemplateChanged(uri); }));
}

void JobStoreUpdater::BeginBatch()
{
    std::lock_guard lock(batchMutex_);
    ++batchDepth_;
}

void JobStoreUpdater::EndBatch(const ProgressFunction& progress)
{
    AddressesByList collected;
    {
        std::lock_guard lock(batchMutex_);
        // An end without a beginning (a listener connected in between) closes nothing.
        if (batchDepth_ == 0)
            return;
        // Two begins bring the depth to 2: the first end lowers it to 1 and sends nothing, the
        // second reaches 0 and sends everything, with the progress function of that last end.
        if (--batchDepth_ > 0)
            return;
        // Taken out under the lock but processed after it, so signals on other threads are not
        // held up by the store and a new batch starts empty.
        collected = std::exchange(collected_, {});
    }
    if (auto blocked = collected.find(""); blocked != collected.end())
        blocked->second = WithStoredSpellings(std::move(blocked->second));
    if (!collected.empty())
        target_.RemoveUnsentRecipients(collected, isMember_, progress);
}

bool JobStoreUpdater::Collect(const std::string& listGuid, const std::string& address)
{
    std::lock_guard lock(batchMutex_);
    // False tells the caller that no batch is open and that it has to act itself. Check and append
    // share one lock, so an address cannot land in a batch that has just been sent.
    if (batchDepth_ == 0)
        return false;
    collected_[listGuid].push_back(address);
    return true;
}

void JobStoreUpdater::OnMemberDeleted(const std::string& address, const std::string& listGuid)
{
    if (!Collect(listGuid, address))
        target_.RemoveUnsentRecipients({{listGuid, {address}}}, isMember_, [] {});
}

void JobStoreUpdater::OnAddressBlocked(const std::string& address)
{
    if (Collect("", address))
        return;
    for (const std::string& spelling : WithStoredSpellings({address}))
        target_.RemoveUnsentRecipientsEverywhere(spelling);
}

std::vector<std::string> JobStoreUpdater::WithStoredSpellings(std::vector<std::string> blocked) const
{
    if (!spellings_)
        return blocked;
    // Stored spellings go behind the given ones without repeats: for "abc" with "ABC" and "abc"
    // stored, the result is "abc", "ABC".
    std::unordered_set<std::string> known(blocked.begin(), blocked.end());
    for (std::string& spelling : spellings_(blocked)) {
        if (known.insert(spelling).second)
            blocked.push_back(std::move(spelling));
    }
    return blocked;
}

// Membership is asked of the member store while the list and its members still exist.
void JobStoreUpdater::OnListDeleting(const DataLayer::CMailingList& list,
                                     const ProgressFunction& progress)
{
    // The test below refers to this local collection, so the target may call it only until
    // DeleteJobsOfSourceList returns.
    MemberDaemon::MemberRecordCollection members = list.GetMembers();
    target_.DeleteJobsOfSourceList(
        list.GetGuid(),
        [&members](const std::string& guid, const std::string& email) {
            return members.GetMapper().ContainsEmail(guid, email);
        },
        progress);
}

void JobStoreUpdater::OnFollowUpRenamed(const std::string& templateUri, const std::string& name)
{
    // A follow-up renamed to Welcome gives the job name "Follow-up: Welcome".
    target_.RenameJobOfTemplate(templateUri, "Follow-up: " + name);
}

void JobStoreUpdater::OnTemplateRemoved(const std::string& templateUri)
{
    target_.DeleteJobOfTemplate(templateUri);
}

void JobStoreUpdater::OnTemplateChanged(const std::string& templateUri)
{
    target_.TouchJobOfTemplate(templateUri);
}
