// One addressee of a job as the job daemon handles it: a value read from and saved to the jobs
// database by the job mapper, carrying the state the scheduler changes as the recipient moves
// between outgoing accounts and retries. Which line of its job the recipient is saved onto
// follows from that state (JobMapper::GetLineType).
//
// ComposeMessage turns the job's template into the recipient's own message with the merge
// variables saved with the recipient, its name and address, and the override headers that
// composition left in the template. It works on the calling thread's variable context and leaves
// it as it was, also when it fails, so recipients may be composed on several threads at once.
//
// A value belongs to one thread at a time.
#pragma once

#include "mime/Message.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace JobDaemon {

class Job;
class JobMapper;

// The settings that composing a message reads, read once for many recipients.
struct CompositionSettings {
    bool capitalizeNames = true;        // "Service" "CapitalizeNames"
    std::string substituteName = "Friend"; // "Service" "SubstituteName": for a recipient without name

    static CompositionSettings Read();
};

class Recipient {
public:
    // Not modified after construction. `nextRetryTime` not-a-date-time: due at once; +infinity:
    // given up.
    Recipient(std::int64_t id, std::int64_t jobId, std::string email, std::string name,
              std::string pmVariables, bool sent, std::string outAccountId,
              boost::posix_time::ptime nextRetryTime, std::int32_t retryCount, bool priority,
              JobMapper* mapper);

    // -1 for a recipient not yet stored.
    std::int64_t GetId() const { return id_; }
    std::int64_t GetJobId() const { return jobId_; }
    const std::string& GetEmail() const { return email_; }
    const std::string& GetName() const { return name_; }
    // The merge variables captured when the recipient was added, as the variable store writes them.
    const std::string& GetPmVariables() const { return pmVariables_; }
    const std::string& GetOutAccountId() const { return outAccountId_; }
    bool IsSent() const { return sent_; }
    const boost::posix_time::ptime& GetNextRetryTime() const { return nextRetryTime_; }
    std::int32_t GetRetryCount() const { return retryCount_; }
    bool IsPriority() const { return priority_; }
    JobMapper* GetJobMapper() const { return mapper_; }
    bool IsModified() const { return modified_; }

    void SetModified(bool modified) { modified_ = modified; }
    // For a conversion of the stored variables; written back with the recipient's next save.
    void SetPmVariables(std::string text)
    {
        pmVariables_ = std::move(text);
        modified_ = true;
    }
    void SetSent();
    // Never selected again: the next retry time becomes +infinity.
    void GiveUp();
    bool IsGivenUp() const;
    // Due again at `time`, one failed attempt more.
    void ScheduleRetry(const boost::posix_time::ptime& time);
    // To the job's account after the current one; false, nothing changed, when the current one
    // is its last or no longer listed. Raises Exception "No such job." when the job is gone.
    bool MoveToNextOutAccount();
    // To the job's first account ("" when it lists none). "No such job." as above.
    void MoveToFirstOutAccount();

    // The recipient's message from its job's template as the template source has it now.
    // "No such job." when the job is gone; the template source's error when the template is.
    CMessage ComposeMessage() const;
    // The same from a template read before (once per job, see JobTemplateCache.h).
    CMessage ComposeMessage(const CMessage& templateMessage,
                            const CompositionSettings& settings) const;

private:
    // "No such job." when the job is gone.
    std::unique_ptr<Job> FindJob() const;

    std::int64_t id_;
    std::int64_t jobId_;
    std::string email_;
    std::string name_;
    std::string pmVariables_;
    std::string outAccountId_;
    bool sent_;
    boost::posix_time::ptime nextRetryTime_;
    std::int32_t retryCount_;
    bool priority_;
    JobMapper* mapper_; // not owned; finds the recipient's job
    bool modified_ = false;
};

} // namespace JobDaemon
