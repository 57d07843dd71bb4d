#include "deliverydaemon/BroadcastDispatcher.h"

#include "datalayer/CMessageTemplate.h"
#include "engine/RunFlags.h"
#include "utility/log/Log.h"
#include "utility/runtime/CurrentException.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

namespace DeliveryDaemon {

struct BroadcastDispatcher::Impl {
    explicit Impl(const Stores& stores)
        : stores(stores), messenger(stores.blockedAddresses, stores.jobStore, stores.templates)
    {
    }

    Stores stores;
    Messenger messenger;
};

namespace {

void LogSchedulingError()
{
    WriteLog(LogLevel::Error, "An error occurred while scheduling a message to subscribers: %s.",
             DescribeCurrentException().c_str());
}

// What a failed request left in the messenger must not ride along with the next commit.
void DiscardQuietly(Messenger& messenger)
{
    try {
        messenger.Discard();
    } catch (...) {
        WriteLog(LogLevel::Error, "Dropping an unfinished message to subscribers failed: %s.",
                 DescribeCurrentException().c_str());
    }
}

void DeleteJobQuietly(ITemplateJobDeleter& jobs, const std::string& templateUri)
{
    try {
        jobs.DeleteJobOfTemplate(templateUri);
    } catch (...) {
        // Its own errors are the job store's to report; the broadcast is given up either way.
    }
}

} // namespace

BroadcastDispatcher::BroadcastDispatcher(DataLayer::BlockedAddressMapper& blockedAddresses,
                                         IJobStore& jobStore,
                                         ITemplateJobDeleter& jobDeleter,
                                         TemplateRepository& templates,
                                         DataLayer::CMailingLists& lists)
{
    Reopen(blockedAddresses, jobStore, jobDeleter, templates, lists);
}

BroadcastDispatcher::~BroadcastDispatcher() = default;

void BroadcastDispatcher::Close()
{
    std::lock_guard lock(messengerMutex_);
    impl_.reset();
}

void BroadcastDispatcher::Reopen()
{
    std::lock_guard lock(messengerMutex_);
    impl_.reset(); // the old messenger's folder goes before the new one is made
    impl_ = std::make_unique<Impl>(*stores_);
}

void BroadcastDispatcher::Reopen(DataLayer::BlockedAddressMapper& blockedAddresses,
                                 IJobStore& jobStore, ITemplateJobDeleter& jobDeleter,
                                 TemplateRepository& templates, DataLayer::CMailingLists& lists)
{
    std::lock_guard lock(messengerMutex_);
    impl_.reset();
    stores_ =
        std::make_unique<Stores>(Stores{blockedAddresses, jobStore, jobDeleter, templates, lists});
    impl_ = std::make_unique<Impl>(*stores_);
}

// The job is committed at once so that it shows among the jobs while the broadcast waits.
void BroadcastDispatcher::Schedule(const ScheduledBroadcast& broadcast)
{
    std::lock_guard lock(messengerMutex_);
    if (!impl_)
        ThrowZqkException(InternalErrorText(), 0);
    try {
        impl_->messenger.ScheduleBroadcast(broadcast.GetJobName(), broadcast.GetTemplateUri(),
                                           broadcast.GetTarget(), impl_->stores.lists,
                                           broadcast.GetReturnPath(), broadcast.GetOutAccountIds());
        impl_->messenger.Commit();
    } catch (...) {
        LogSchedulingError();
        DiscardQuietly(impl_->messenger);
        throw;
    }
}

bool BroadcastDispatcher::Dispatch(const ScheduledBroadcast& broadcast)
{
    std::lock_guard lock(messengerMutex_);
    if (!impl_)
        return false; // the stores are closed (backup, restore): the broadcast waits
    try {
        return DispatchDue(*impl_, broadcast);
    } catch (...) {
        LogSchedulingError();
        DiscardQuietly(impl_->messenger);
        DeleteJobQuietly(impl_->stores.jobDeleter, broadcast.GetTemplateUri());
        return true;
    }
}

bool BroadcastDispatcher::DispatchDue(Impl& impl, const ScheduledBroadcast& broadcast)
{
    const std::string& templateUri = broadcast.GetTemplateUri();
    std::unique_ptr<IJob> job = impl.stores.jobStore.FindJobByTemplateUri(templateUri);
    if (!job)
        return true; // the user deleted the job
    if (!job->GetRecipientIds().empty())
        return true; // dispatched before: its row outlived the dispatch
    job.reset();

    const BroadcastTarget& target = broadcast.GetTarget();
    std::string names = target.GetListNamesText(impl.stores.lists);
    if (!impl.stores.templates.Exists(templateUri)) {
        WriteLog(LogLevel::Error,
                 "Message to %s could not be delivered because the message template has been "
                 "deleted.",
                 names.c_str());
        DeleteJobQuietly(impl.stores.jobDeleter, templateUri);
        return true;
    }
    std::string subject =
        CMessageTemplate(templateUri, true, impl.stores.templates).GetMessage().GetSubject();
    if (names.empty()) {
        WriteLog(LogLevel::Warning,
                 "Message \"%s\": could not be delivered because all target mailing lists have "
                 "been deleted.",
                 subject.c_str());
        DeleteJobQuietly(impl.stores.jobDeleter, templateUri);
        return true;
    }

    WriteLog(LogLevel::Info, "Message \"%s\": preparing for delivery to %s.", subject.c_str(),
             names.c_str());
    bool dispatched = impl.messenger.DispatchBroadcast(
        broadcast.GetJobName(), templateUri, target, impl.stores.lists, broadcast.GetReturnPath(),
        broadcast.GetOutAccountIds(), [] { return !IsAborted(); });
    if (!dispatched) {
        WriteLog(LogLevel::Info, "Message \"%s\": user cancel.", subject.c_str());
        DiscardQuietly(impl.messenger);
        return false;
    }
    // Recipients are committed before the row goes: a kill -9 in between leaves the row, and
    // the recipients found in its job then keep it from being dispatched twice.
    impl.messenger.Commit();
    WriteLog(LogLevel::Info, "Message \"%s\": scheduled for delivery to %s.", subject.c_str(),
             names.c_str());
    return true;
}

} // namespace DeliveryDaemon
