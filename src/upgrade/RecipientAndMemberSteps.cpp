/*
 * Three schema steps that bring recipients, members and jobs up to date. Step 9 fills the dates
 * and follow-up state of old members, giving the status "sent" to those with a current follow-up.
 * Step 10 then changes that to "queued" where the message still waits in the outgoing queue, so it
 * depends on step 9 having run. Each step stores its new schema number last, so one that throws
 * earlier leaves the old number in place.
 */
#include "upgrade/RecipientAndMemberSteps.h"

#include "engine/EngineRegistry.h"
#include "jobdaemon/JobManagerStore.h"
#include "jobdaemon/JobStore.h"
#include "memberdaemon/BlockedAddressMapper.h"
#include "upgrade/CMember.h"
#include "upgrade/CSSIndex.h"
#include "upgrade/StepSupport.h"
#include "utility/text/NumberRange.h"

#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace Upgrade {

namespace {

using CActionsByEmail = CSSIndex<CompareActionEmail, 1>;

const char stoppedFollowUp[] = "(stopped)";
constexpr int followUpSent = 2;
constexpr int followUpQueued = 1;

// The index file goes with the list's conversion, also when it fails.
class TemporaryIndexFile {
public:
    explicit TemporaryIndexFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryIndexFile()
    {
        // The error code form does not throw, as a destructor must not.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Builds a temporary index of the action log by email, then goes through the live members and
// looks up the actions of each. Without the index every member would need a pass over the whole
// log.
void SetMemberDates(DataLayer::CMailingList& list)
{
    DataLayer::CActions actions = list.GetActions();
    std::filesystem::path indexPath = actions.GetTable()->GetFilePath();
    indexPath += ".byemail";
    // Declared before the index, so it is destroyed after it: the index object is gone by the time
    // its file is removed.
    TemporaryIndexFile indexFile(indexPath);
    CActionsByEmail byEmail(actions.GetTable(), indexFile.Path());
    byEmail.Rebuild();
    CMembers members(OldMemberTablePath(list), false);
    for (int i = 0; i < members.GetCount(); ++i) {
        CMember member = members.GetAt(i);
        if (member.IsDeleted())
            continue;
        std::vector<int> found;
        byEmail.FindAll(member.GetField1(), found);
        const std::int64_t lastReply = member.GetLastReplyAt();
        member.SetSubscribedAt(found.empty() ? lastReply : actions.GetAt(found.back()).GetTime());
        member.SetCurrentFollowUpAt(lastReply);
        const std::string current = member.GetField7();
        // The marker text becomes the flag and the id is cleared. A rerun then finds an empty id
        // and leaves the flag as it is; an empty id gets no status either.
        if (current == stoppedFollowUp) {
            member.SetFollowUpStopped(true);
            member.SetCurrentFollowUpId({});
        } else if (!current.empty()) {
            member.SetCurrentFollowUpStatus(followUpSent);
        }
    }
}

struct FollowUpOwner {
    DataLayer::CMailingList list;
    std::string followUpName;
};

// The first live list with a follow-up whose message is the template.
std::optional<FollowUpOwner> FindFollowUpOf(const std::string& templateUri)
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (list.IsDeleted())
            continue;
        DataLayer::CFollowUps followUps = list.GetFollowUps();
        // A negative index means that the list has no follow-up with this template.
        int index = followUps.FindByTemplateFile(templateUri);
        if (index >= 0)
            return FollowUpOwner{list, followUps.GetAt(index).GetName()};
    }
    return std::nullopt;
}

// Follows a queued message to its member: recipient id from the header, recipient, job, the job's
// template, the list whose follow-up uses that template, and the member with the recipient's
// address. Where a link is missing the message is passed over and no status changes, since other
// kinds of mail wait in the queue too.
void MarkQueuedFollowUp(JobDaemon::JobManager& jobs, const CMimeHeader& header)
{
    // An id that is no whole number names no recipient, not the one its first digits would name.
    constexpr NumberRange kRecipientIds{0, std::numeric_limits<int>::max()};
    const auto recipientId = kRecipientIds.Read(header.GetValue("X-Zqk-Recipient-Id"));
    if (!recipientId)
        return;
    std::unique_ptr<JobDaemon::Recipient> recipient = jobs.FindRecipient(*recipientId);
    if (!recipient)
        return;
    std::unique_ptr<JobDaemon::Job> job = jobs.FindJob(recipient->GetJobId());
    if (!job)
        return;
    std::optional<FollowUpOwner> owner = FindFollowUpOf(job->GetTemplateUri());
    if (!owner)
        return;
    CMembers members(OldMemberTablePath(owner->list), false);
    int index = members.FindFirstByEmail(recipient->GetEmail());
    if (index >= 0)
        members.GetAt(index).SetCurrentFollowUpStatus(followUpQueued);
}

} // namespace

void UpgradeSchemaFrom8To9(ProgressHandler&)
{
    std::vector<std::string> blocked = EngineRegistry::Instance().GetBlockedAddresses().GetAll();
    JobDaemon::GetJobManager(EngineRegistry::Instance())
        .RemoveUnsentRecipients({{std::string(), blocked}}, [] {});
    StoreSchema(9);
}

void UpgradeSchemaFrom9To10(ProgressHandler&)
{
    DataLayer::CMailingLists& lists = UpgradeLists();
    for (int i = 0; i < lists.GetCount(); ++i) {
        DataLayer::CMailingList list = lists.GetAt(i);
        if (!list.IsDeleted())
            SetMemberDates(list);
    }
    StoreSchema(10);
}

// Only the prefix decides, and the rest of the old name is dropped: "Message: June" becomes
// "Predefined message". A follow-up takes the name passed in, so "Follow-up: 12" with "Welcome"
// becomes "Follow-up: Welcome". The match is case-sensitive, so new names such as "Test message"
// match no prefix and a rerun leaves them alone.
std::string JobNameByKind(const std::string& oldName, const std::string& followUpName)
{
    // The colons keep the similar prefixes apart: "Message to Subscriber:" does not match a name
    // that begins "Message to Subscribers:".
    static const std::pair<const char*, const char*> kinds[] = {
        {"Follow-up: ", "Follow-up: "},
        {"Forwarded Message:", "Forwarded message"},
        {"Message to Subscriber:", "Opt-in confirmation"},
        {"Message to Subscribers:", "Message to subscribers"},
        {"Message:", "Predefined message"},
        {"Response Message", "Reply"},
        {"Test Message", "Test message"},
    };
    for (const auto& [prefix, name] : kinds) {
        if (!oldName.starts_with(prefix))
            continue;
        if (std::string(prefix) == "Follow-up: ")
            return followUpName.empty() ? oldName : name + followUpName;
        return name;
    }
    return oldName;
}

void UpgradeSchemaFrom10To11(ProgressHandler&)
{
    EngineRegistry& registry = EngineRegistry::Instance();
    registry.GetStore<JobStore>(EngineStoreSlot::JobStore).LoadLiveReportSnapshots();
    JobDaemon::JobManager& jobs = JobDaemon::GetJobManager(registry);
    jobs.ForEachJob([](JobDaemon::Job& job) {
        std::string followUpName;
        // The lists are searched only for follow-up jobs; other kinds do not use the name.
        if (job.GetName().starts_with("Follow-up: "))
            if (std::optional<FollowUpOwner> owner = FindFollowUpOf(job.GetTemplateUri()))
                followUpName = owner->followUpName;
        std::string name = JobNameByKind(job.GetName(), followUpName);
        // Jobs whose name stays the same are not saved again.
        if (name != job.GetName()) {
            job.SetName(name);
            job.Save();
        }
    });
    JobDaemon::IQueue& queue = registry.GetOutgoingMailQueue();
    // Visits the queued messages of every account; the marking goes by template and address, not
    // by the job names changed above.
    queue.ForEachAccount([&](const std::string& accountId) {
        queue.ForEachQueuedMessage(
            accountId, [&](const CMimeHeader& header) { MarkQueuedFollowUp(jobs, header); });
    });
    StoreSchema(11);
}

} // namespace Upgrade
