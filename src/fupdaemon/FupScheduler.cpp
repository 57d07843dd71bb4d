#include "fupdaemon/FupScheduler.h"

#include "fupdaemon/FollowUpPosition.h"
#include "fupdaemon/MailboxCarrier.h"

#include "memberdaemon/UnitOfWork.h"
#include "utility/address/AddressIdentity.h"
#include "utility/log/Log.h"
#include "utility/runtime/CurrentException.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

namespace FupDaemon {

// Not in an anonymous namespace: ListRun, a class of the header, holds it.

struct DispatchedMember {
    std::int32_t id;
    FollowUpPosition before;
    FollowUpPosition queued;
};

// One list's pass: its unit of work, its sender, and the members dispatched since the last
// commit with the state each had before.
class FupScheduler::ListRun {
public:
    ListRun(std::string listName, FupDispatcher& dispatcher, FupSender& sender,
            MemberDaemon::MemberRecordCollection& members, ICommitPolicy& commitPolicy,
            const std::vector<FollowedUpHandler>& followedUp)
        : listName_(std::move(listName)), dispatcher_(dispatcher), sender_(sender),
          members_(members), unitOfWork_(members), commitPolicy_(commitPolicy),
          followedUp_(followedUp)
    {
    }

    // False when a stop was requested. On a failure the uncommitted work is dropped.
    bool Run(const StopTest& stop)
    {
        try {
            bool stopped = DispatchDueMembers(stop);
            commitPolicy_.Finish([this] { Commit(); });
            return !stopped;
        } catch (...) {
            DiscardSenderWork();
            throw;
        }
    }

private:
    bool DispatchDueMembers(const StopTest& stop)
    {
        std::vector<std::int32_t> ids =
            unitOfWork_.EnumIdsFiltered([this](MemberDaemon::MemberReader& reader) {
                return dispatcher_.CanFollowUp(reader.IsFollowUpStopped(),
                                               reader.GetCurrentFollowUpId());
            });
        const std::optional<MemberDaemon::RepeatedMailboxes> mailboxes =
            members_.FindRepeatedMailboxesFor(ids.size());
        for (std::int32_t id : ids) {
            if (stop())
                return true;
            MemberDaemon::MemberRecordPointer member = unitOfWork_.Get(id);
            if (!member)
                continue; // deleted meanwhile
            const MailboxCarrier carrier = CarrierOfMailbox(member, mailboxes);
            if (carrier.id != id) {
                if (carrier.id)
                    NotePassedOver(*member, *carrier.id);
                continue;
            }
            const FollowUpPosition before = FollowUpPosition::Of(*member);
            if (carrier.ahead && !TakeUpPosition(*member, *carrier.ahead))
                continue;
            DispatchMember(member, before, carrier.ahead);
        }
        return false;
    }

    // The carrier goes on from the position of the row ahead of it, in memory: it is written only
    // once dispatched, and only where its own address is still of the mailbox. False when that
    // row is gone meanwhile; the next run chooses again.
    bool TakeUpPosition(MemberDaemon::MemberRecord& carrier, std::int32_t ahead)
    {
        const MemberDaemon::MemberRecordPointer row = unitOfWork_.Get(ahead);
        if (!row)
            return false;
        FollowUpPosition::Of(*row).ApplyTo(carrier);
        carrier.SetChosenFor(AddressIdentity(row->GetEmail()));
        return true;
    }

    // The member carries its mailbox's follow-ups; it is dispatched when its next one is due.
    // `before`: its stored position, put back should the sender's commit fail; `ahead`: the row
    // whose position it took up.
    void DispatchMember(const MemberDaemon::MemberRecordPointer& member,
                        const FollowUpPosition& before, std::optional<std::int32_t> ahead)
    {
        std::string followUpName;
        if (!dispatcher_.Dispatch(*member, sender_, followUpName)) {
            if (!followUpName.empty())
                NoteNotQueued(member->GetEmail(), followUpName);
            return;
        }
        if (ahead)
            NoteTakenOver(*member, *ahead);
        unitOfWork_.RegisterDirty(member);
        dispatched_.push_back({member->GetId(), before, FollowUpPosition::Of(*member)});
        for (const FollowedUpHandler& handler : followedUp_)
            handler(member->GetEmail(), followUpName);
        commitPolicy_.OnItem([this] { Commit(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Once per process for each member and follow-up, not at every run while the address stays
    // blocked.
    void NoteNotQueued(const std::string& address, const std::string& followUpName)
    {
        static std::mutex mutex;
        static std::set<std::string> noted;
        std::lock_guard lock(mutex);
        if (!noted.insert(listName_ + '\n' + address + '\n' + followUpName).second)
            return;
        WriteLog(LogLevel::Warning,
                 "The follow-up \"%s\" of list \"%s\" could not be queued for \"%s\": the "
                 "address is blocked or empty. The member stays where it was and gets it once "
                 "the address can receive mail.\n",
                 followUpName.c_str(), listName_.c_str(), address.c_str());
    }

    // The row through which the member's mailbox gets its follow-ups: the member itself when the
    // list holds the mailbox in no other row.
    MailboxCarrier CarrierOfMailbox(const MemberDaemon::MemberRecordPointer& member,
                                    const std::optional<MemberDaemon::RepeatedMailboxes>& mailboxes)
    {
        const MailboxCarrier alone{member->GetId(), std::nullopt};
        if (mailboxes) {
            const std::span<const std::int32_t> rows = mailboxes->MailboxOf(member->GetId());
            return rows.size() < 2 ? alone : CarrierAmong(rows, member);
        }
        const std::vector<std::int32_t> rows = members_.FindIdsOfMailbox(member->GetEmail());
        return rows.size() < 2 ? alone : CarrierAmong(rows, member);
    }

    // Chosen once a run for each mailbox held in several rows (ascending ids, the member's among
    // them), so its rows are read together once, when the walk meets the first of them.
    MailboxCarrier CarrierAmong(std::span<const std::int32_t> rows,
                                const MemberDaemon::MemberRecordPointer& member)
    {
        if (const auto known = carriers_.find(rows.front()); known != carriers_.end())
            return known->second;
        std::vector<MemberDaemon::MemberRecordPointer> records;
        for (std::int32_t row : rows) {
            if (MemberDaemon::MemberRecordPointer record =
                    row == member->GetId() ? member : unitOfWork_.Get(row))
                records.push_back(std::move(record));
        }
        return carriers_.emplace(rows.front(), ChooseMailboxCarrier(records, dispatcher_))
            .first->second;
    }

    // Once per process for each member and the row that carries its mailbox, not at every run.
    void NotePassedOver(const MemberDaemon::MemberRecord& member, std::int32_t carrier)
    {
        static std::mutex mutex;
        static std::set<std::string> noted;
        std::lock_guard lock(mutex);
        if (!noted
                 .insert(listName_ + '\n' + std::to_string(member.GetId()) + '\n' +
                         std::to_string(carrier))
                 .second)
            return;
        WriteLog(LogLevel::Info,
                 "Member %d (%s) of \"%s\" is passed over for follow-ups: its mailbox gets them "
                 "through member %d.\n",
                 member.GetId(), member.GetEmail().c_str(), listName_.c_str(), carrier);
    }

    // Once: from then on the member stands furthest along itself.
    void NoteTakenOver(const MemberDaemon::MemberRecord& member, std::int32_t ahead)
    {
        WriteLog(LogLevel::Info,
                 "Member %d (%s) of \"%s\" takes over its mailbox's follow-ups from member %d, "
                 "which can no longer receive them.\n",
                 member.GetId(), member.GetEmail().c_str(), listName_.c_str(), ahead);
    }

    // Members first: a follow-up is never committed for a member whose queued state was not
    // stored, so none is sent twice. When the sender's commit fails, the members just stored as
    // queued are put back, else they would wait for ever for a result that cannot come. A kill
    // -9 before the members' commit leaves both stores as they were; one between the two
    // commits leaves those members queued without a job (they get no further follow-ups until
    // repositioned by hand); one after both leaves the batch done.
    void Commit()
    {
        unitOfWork_.CommitSilently();
        try {
            sender_.Flush();
        } catch (...) {
            PutBackDispatchedMembers();
            throw;
        }
        dispatched_.clear();
    }

    // Only members still in the state this run stored are changed: anything else was written by
    // someone else since.
    void PutBackDispatchedMembers()
    {
        try {
            for (const DispatchedMember& dispatched : dispatched_) {
                MemberDaemon::MemberRecordPointer member = unitOfWork_.Get(dispatched.id);
                if (!member || !(FollowUpPosition::Of(*member) == dispatched.queued))
                    continue;
                dispatched.before.ApplyTo(*member);
                unitOfWork_.RegisterDirty(member);
            }
            unitOfWork_.CommitSilently();
        } catch (...) {
            WriteLog(LogLevel::Error,
                     "%zu member(s) stay queued for follow-ups that were not sent: %s\n",
                     dispatched_.size(), DescribeCurrentException().c_str());
        }
        dispatched_.clear();
    }

    void DiscardSenderWork()
    {
        try {
            sender_.Discard();
        } catch (...) {
            WriteLog(LogLevel::Error, "Dropping unsent follow-ups failed: %s\n",
                     DescribeCurrentException().c_str());
        }
    }

    std::string listName_;
    FupDispatcher& dispatcher_;
    FupSender& sender_;
    MemberDaemon::MemberRecordCollection& members_;
    MemberDaemon::UnitOfWork unitOfWork_;
    ICommitPolicy& commitPolicy_;
    const std::vector<FollowedUpHandler>& followedUp_;
    std::vector<DispatchedMember> dispatched_; // since the last commit
    // By the lowest id of each mailbox held in several rows that the walk met.
    std::unordered_map<std::int32_t, MailboxCarrier> carriers_;
};

FupScheduler::FupScheduler(FupDispatcherFactory& dispatchers, FupSenderFactory& senders,
                           TargetListInfoFactory& listInfos, ICommitPolicy& commitPolicy,
                           DataLayer::CMailingLists& lists)
    : dispatchers_(dispatchers), senders_(senders), listInfos_(listInfos),
      commitPolicy_(commitPolicy), lists_(lists)
{
}

void FupScheduler::ConnectFollowedUp(FollowedUpHandler handler)
{
    followedUp_.push_back(std::move(handler));
}

void FupScheduler::Run(const StopTest& stop)
{
    std::exception_ptr firstFailure;
    // The count is read again before each list: lists added meanwhile are visited too.
    for (int index = 0; index < lists_.GetCount(); ++index) {
        if (stop())
            break;
        std::string listName;
        try {
            if (!RunList(index, stop, listName))
                break;
        } catch (...) {
            WriteLog(LogLevel::Error, "Follow-ups of \"%s\" were skipped after an error: %s\n",
                     listName.c_str(), DescribeCurrentException().c_str());
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

bool FupScheduler::RunList(int index, const StopTest& stop, std::string& listName)
{
    std::optional<DataLayer::CMailingList> record;
    std::shared_ptr<TargetListInfo> view;
    std::optional<MemberDaemon::MemberRecordCollection> members;
    {
        std::lock_guard lock(lists_.GetMutex());
        record.emplace(lists_.GetAt(index));
        if (record->IsDeleted() || !record->IsActive())
            return true;
        listName = record->GetName();
        view = listInfos_.Create(*record);
        members.emplace(record->GetMembers());
    }
    std::shared_ptr<FupDispatcher> dispatcher = dispatchers_.Create(*view);
    if (dispatcher->IsEmpty())
        return true;
    std::shared_ptr<FupSender> sender = senders_.Create(view);
    ListRun run(listName, *dispatcher, *sender, *members, commitPolicy_, followedUp_);
    return run.Run(stop);
}

} // namespace FupDaemon
