/*
 * Passes the preview's three questions straight to the job; nothing is kept here, so each call
 * reaches the job again.
 */
#include "deliverydaemon/JobPreviewModel.h"

namespace DeliveryDaemon {

std::vector<std::int64_t> JobPreviewModelImpl::GetRecipientIds()
{
    return job_.GetRecipientIds();
}

std::string JobPreviewModelImpl::GetRecipientAddress(std::int64_t recipientId)
{
    return job_.GetRecipientEmail(recipientId);
}

CMessage JobPreviewModelImpl::GetRecipientMessage(std::int64_t recipientId)
{
    return job_.ComposeRecipientMessage(recipientId);
}

} // namespace DeliveryDaemon
