/*
 * Changes a recipient's delivery state in memory: sent, given up, due again or moved to another
 * account. Each change sets modified_; storing it is left to the mapper. Account moves look up the
 * job first, so a missing job throws before a field changes.
 */
#include "jobdaemon/Recipient.h"

#include "jobdaemon/Exception.h"
#include "jobdaemon/Job.h"
#include "jobdaemon/JobMapper.h"

#include <memory>
#include <utility>

namespace JobDaemon {

Recipient::Recipient(std::int64_t id, std::int64_t jobId, std::string email, std::string name,
                     std::string pmVariables, bool sent, std::string outAccountId,
                     boost::posix_time::ptime nextRetryTime, std::int32_t retryCount,
                     bool priority, JobMapper* mapper)
    : id_(id), jobId_(jobId), email_(std::move(email)), name_(std::move(name)),
      pmVariables_(std::move(pmVariables)), outAccountId_(std::move(outAccountId)), sent_(sent),
      nextRetryTime_(nextRetryTime), retryCount_(retryCount), priority_(priority), mapper_(mapper)
{
}

std::unique_ptr<Job> Recipient::FindJob() const
{
    // Without a mapper the job counts as missing, so callers never get null.
    std::unique_ptr<Job> job = mapper_ ? mapper_->FindJob(jobId_) : nullptr;
    if (!job)
        throw Exception("No such job.");
    return job;
}

void Recipient::SetSent()
{
    sent_ = true;
    modified_ = true;
}

void Recipient::GiveUp()
{
    nextRetryTime_ = boost::posix_time::ptime(boost::posix_time::pos_infin);
    modified_ = true;
}

bool Recipient::IsGivenUp() const
{
    return nextRetryTime_.is_pos_infinity();
}

void Recipient::ScheduleRetry(const boost::posix_time::ptime& time)
{
    nextRetryTime_ = time;
    // Failing on the first and then the second of two accounts counts 2, though only the second
    // failure waits the interval.
    ++retryCount_;
    modified_ = true;
}

bool Recipient::MoveToNextOutAccount()
{
    std::string next = FindJob()->GetNextOutAccountId(outAccountId_);
    // The same id again is no move: the scheduler then waits the retry interval instead of
    // retrying there at once.
    if (next.empty() || next == outAccountId_)
        return false;
    outAccountId_ = std::move(next);
    modified_ = true;
    return true;
}

void Recipient::MoveToFirstOutAccount()
{
    outAccountId_ = FindJob()->GetFirstOutAccountId();
    modified_ = true;
}

} // namespace JobDaemon
