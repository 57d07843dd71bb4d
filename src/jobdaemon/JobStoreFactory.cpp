/*
 * Makes job stores that all share one queue which refuses every message. Enqueueing returns false,
 * and capacity and counts are zero. Create passes the template store on by reference under its
 * other interface, so the caller keeps ownership of it.
 */
#include "jobdaemon/JobStore.h"

#include "engine/JobTemplateSource.h"

class JobStore::Factory::DummyOutgoingMailQueue : public JobDaemon::IQueue {
public:
    // A default-constructed connection is not connected to anything, so disconnecting it later
    // does no harm; the handler is not kept.
    boost::signals2::connection ConnectSent(const SentHandler&) override { return {}; }
    boost::signals2::connection ConnectFailed(const FailedHandler&) override { return {}; }
    bool Enqueue(const std::string&, const std::string&, const CMessage&) override { return false; }
    bool EnqueuePriority(const std::string&, const std::string&, const CMessage&) override
    {
        return false;
    }
    int GetFreeCapacity(const std::string&) override { return 0; }
    int GetQueuedCount(const std::string&) override { return 0; }
    Room GetRoom(const std::string&) override { return {}; }
    void ForEachAccount(const AccountVisitor&) override {}
    void ForEachQueuedMessage(const std::string&, const HeaderVisitor&) override {}
};

// Both live until the process ends: the stores made here may outlive any owner.
JobStore::Factory& JobStore::Factory::Instance()
{
    static Factory factory;
    return factory;
}

std::unique_ptr<DeliveryDaemon::IJobStore>
JobStore::Factory::Create(const std::filesystem::path& folder,
                          DeliveryDaemon::ITemplateStore& templateStore)
{
    // One queue can serve all the stores because it holds no state.
    static DummyOutgoingMailQueue queue;
    return std::make_unique<JobStore>(
        folder, dynamic_cast<JobDaemon::ITemplateSource&>(templateStore), queue);
}
