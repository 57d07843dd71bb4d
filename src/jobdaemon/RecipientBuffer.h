// Recipient values collected in memory to be written together: a job buffers its new recipients
// here, the scheduler the recipients whose state it changed, and the job mapper saves a whole
// buffer in one transaction. Keyed by the address in lower case, so several recipients with the
// same address may be held; iteration and writing follow that key order.
#pragma once

#include "jobdaemon/Recipient.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace JobDaemon {

class JobMapper;

class RecipientBuffer {
public:
    // The key of an address: its ASCII letters in lower case.
    static std::string KeyOf(std::string_view email);

    void Add(std::unique_ptr<Recipient> recipient);
    void AddCopy(const Recipient& recipient);

    // Whether a buffered recipient has the address, whatever the letter case.
    bool ContainsEmail(std::string_view email) const;
    std::vector<std::int64_t> GetIds() const;
    void ForEach(const std::function<void(Recipient&)>& function);

    std::size_t Size() const { return recipients_.size(); }
    bool IsEmpty() const { return recipients_.empty(); }
    void Clear() { recipients_.clear(); }

    // The mapper of the first recipient added; null while none was.
    JobMapper* GetJobMapper() const { return mapper_; }

private:
    std::multimap<std::string, std::unique_ptr<Recipient>> recipients_;
    JobMapper* mapper_ = nullptr;
};

} // namespace JobDaemon
