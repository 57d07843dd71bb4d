/*
 * Passes the calls on a job handle to the job manager's job that the handle owns. Recipients are
 * fetched by id on each call through GetRecipient, so the address and the message go through the
 * same ownership check and no recipient is kept between calls.
 */
#include "jobdaemon/JobStore.h"

#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

// The pointer must not be null: the methods below use it without a test.
JobStore::Job::Job(std::unique_ptr<JobDaemon::Job> job) : job_(std::move(job)) {}

std::int64_t JobStore::Job::GetId()
{
    return job_->GetId();
}

void JobStore::Job::AddRecipient(const std::string& email, const std::string& name,
                                 const std::string& variables, bool priority)
{
    job_->AddRecipient(email, name, variables, priority);
}

bool JobStore::Job::ContainsEmail(const std::string& email)
{
    return job_->ContainsEmail(email);
}

std::vector<std::int64_t> JobStore::Job::GetRecipientIds()
{
    return job_->GetRecipientIds();
}

std::string JobStore::Job::GetRecipientEmail(std::int64_t recipientId)
{
    // The fetched recipient lives until the end of this statement, long enough for the address to
    // be copied into the result.
    return GetRecipient(recipientId)->GetEmail();
}

CMessage JobStore::Job::ComposeRecipientMessage(std::int64_t recipientId)
{
    return GetRecipient(recipientId)->ComposeMessage();
}

std::string JobStore::Job::GetTemplateUri()
{
    return job_->GetTemplateUri();
}

void JobStore::Job::SetOutAccountIds(const StringList& accountIds)
{
    job_->SetOutAccountIds(accountIds);
}

void JobStore::Job::SetSourceListGuids(const StringList& listGuids)
{
    job_->SetSourceListGuids(listGuids);
}

void JobStore::Job::SetName(const std::string& name)
{
    job_->SetName(name);
}

void JobStore::Job::SetReturnPath(const std::string& returnPath)
{
    job_->SetReturnPath(returnPath);
}

void JobStore::Job::Save()
{
    job_->Save();
}

std::string JobStore::Job::GetName()
{
    return job_->GetName();
}

// A recipient of another job, or one that is gone, is a caller's mistake.
std::unique_ptr<JobDaemon::Recipient> JobStore::Job::GetRecipient(std::int64_t recipientId)
{
    std::unique_ptr<JobDaemon::Recipient> recipient = job_->GetRecipient(recipientId);
    // The null test must come first, as the second one reads the recipient. Asked through job 3
    // for a recipient whose job id is 4, this ends in the error.
    if (!recipient || recipient->GetJobId() != job_->GetId())
        ThrowZqkException(InternalErrorText(), 0);
    return recipient;
}
