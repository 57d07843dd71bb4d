/*
 * Collects recipients for one save under their lower-cased addresses, so lookups ignore ASCII case
 * and iteration follows the address.
 */
#include "jobdaemon/RecipientBuffer.h"

#include "utility/text/AsciiCase.h"

#include <utility>

namespace JobDaemon {

std::string RecipientBuffer::KeyOf(std::string_view email)
{
    return ToLowerAscii(email);
}

void RecipientBuffer::Add(std::unique_ptr<Recipient> recipient)
{
    if (!mapper_)
        mapper_ = recipient->GetJobMapper();
    std::string key = KeyOf(recipient->GetEmail());
    // Equal keys keep their insertion order, so two results of one recipient are visited in
    // journal order, the later one last.
    recipients_.emplace(std::move(key), std::move(recipient));
}

void RecipientBuffer::AddCopy(const Recipient& recipient)
{
    Add(std::make_unique<Recipient>(recipient));
}

bool RecipientBuffer::ContainsEmail(std::string_view email) const
{
    return recipients_.find(KeyOf(email)) != recipients_.end();
}

std::vector<std::int64_t> RecipientBuffer::GetIds() const
{
    std::vector<std::int64_t> ids;
    ids.reserve(recipients_.size());
    // A recipient not yet stored gives -1, and one added twice gives its id twice.
    for (const auto& [key, recipient] : recipients_)
        ids.push_back(recipient->GetId());
    return ids;
}

void RecipientBuffer::ForEach(const std::function<void(Recipient&)>& function)
{
    for (auto& [key, recipient] : recipients_)
        function(*recipient);
}

} // namespace JobDaemon
