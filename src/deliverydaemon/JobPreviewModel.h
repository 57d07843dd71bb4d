// The job preview's model: the recipients of a preview job, in the job's order, and for each one
// the address and the message as that recipient would receive it, merge fields filled in.
#pragma once

#include "jobdaemon/MessengerJobStore.h"
#include "mime/Message.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DeliveryDaemon {

class IJobPreviewModel {
public:
    virtual ~IJobPreviewModel() = default;

    virtual std::vector<std::int64_t> GetRecipientIds() = 0;
    virtual std::string GetRecipientAddress(std::int64_t recipientId) = 0;
    virtual CMessage GetRecipientMessage(std::int64_t recipientId) = 0;
};

// The model over a job of the messenger; an id the job does not hold makes the job raise its
// internal error.
class JobPreviewModelImpl : public IJobPreviewModel {
public:
    // The job is not owned and must outlive the model.
    explicit JobPreviewModelImpl(IJob& job) : job_(job) {}

    std::vector<std::int64_t> GetRecipientIds() override;
    std::string GetRecipientAddress(std::int64_t recipientId) override;
    CMessage GetRecipientMessage(std::int64_t recipientId) override;

private:
    IJob& job_;
};

} // namespace DeliveryDaemon
