/*
 * Holds a job's fields and a buffer of new recipients, and turns both into mapper calls. Setters
 * and AddRecipient mark the object modified; Save writes the row and then the buffer, and the
 * destructor saves whatever is still pending. Reading recipients saves everything first, while the
 * counts flush only the buffer. The two job types at the end decide what happens to a finished
 * job.
 */
#include "jobdaemon/JobImpl.h"

#include "jobdaemon/JobMapper.h"
#include "utility/log/Log.h"

#include <exception>

namespace JobDaemon {

JobImpl::JobImpl(std::int64_t id, JobMapper& mapper, ITemplateSource& templateSource)
    : id_(id), mapper_(mapper), templateSource_(templateSource)
{
}

JobImpl::~JobImpl()
{
    if (!modified_)
        return;
    try {
        // An exception leaving a destructor would end the program, so a failed save is only
        // logged. The qualified call names the version that runs here, as the derived part of the
        // object is already gone.
        JobImpl::Save();
    } catch (const std::exception& error) {
        WriteLog(LogLevel::Error, "The changes of job %lld and its %zu new recipients were lost: %s",
                 static_cast<long long>(id_), buffer_.Size(), error.what());
    } catch (...) {
        WriteLog(LogLevel::Error, "The changes of job %lld and its %zu new recipients were lost.",
                 static_cast<long long>(id_), buffer_.Size());
    }
}

bool JobImpl::HasFlags(const int mask) const
{
    // All bits of the mask must be set: flags 4 with mask 6 gives 4, not 6, hence false. A mask of
    // 0 is always met.
    return (flags_ & mask) == mask;
}

void JobImpl::SetFlags(const int mask)
{
    flags_ |= mask;
    modified_ = true;
}

void JobImpl::ClearFlags(const int mask)
{
    flags_ &= ~mask;
    modified_ = true;
}

void JobImpl::SetName(const std::string& name)
{
    name_ = name;
    modified_ = true;
}

void JobImpl::SetTemplateUri(const std::string& uri)
{
    templateUri_ = uri;
    modified_ = true;
}

void JobImpl::SetOutAccountIds(const StringList& ids)
{
    outAccountIds_ = ids;
    modified_ = true;
}

void JobImpl::SetSourceListGuids(const StringList& guids)
{
    sourceListGuids_ = guids;
    modified_ = true;
}

void JobImpl::SetReturnPath(const std::string& returnPath)
{
    returnPath_ = returnPath;
    modified_ = true;
}

void JobImpl::AddRecipient(const std::string& email, const std::string& name,
                           const std::string& pmVariables, bool priority)
{
    // Flushed before adding, so the newest recipient always stays in the buffer until a later
    // write. If the flush raises, the new recipient is not added and the earlier ones stay
    // buffered.
    if (buffer_.Size() >= BufferLimit)
        Flush();
    buffer_.Add(std::make_unique<Recipient>(CreateRecipient(email, name, pmVariables, priority)));
    modified_ = true;
}

Recipient JobImpl::CreateRecipient(const std::string& email, const std::string& name,
                                   const std::string& pmVariables, bool priority)
{
    // The account is the first one listed at this moment; changing the job's accounts later does
    // not alter a recipient already made. The default ptime is not-a-date-time, so the recipient
    // starts without a time.
    return Recipient(-1, id_, email, name, pmVariables, false, GetFirstOutAccountId(),
                     boost::posix_time::ptime(), 0, priority, &mapper_);
}

CMessage JobImpl::GetTemplate()
{
    return templateSource_.GetTemplateMessage(templateUri_);
}

std::string JobImpl::GetFirstOutAccountId() const
{
    return outAccountIds_.First();
}

std::string JobImpl::GetNextOutAccountId(const std::string& id) const
{
    return outAccountIds_.GetNext(id);
}

std::unique_ptr<Recipient> JobImpl::GetRecipient(const std::int64_t id)
{
    Save();
    return mapper_.FindRecipient(id);
}

std::vector<std::int64_t> JobImpl::GetRecipientIds()
{
    Save();
    return mapper_.GetRecipientIds(id_);
}

void JobImpl::ForEachRecipient(const RecipientFunction& function)
{
    Save();
    mapper_.ForEachRecipient(id_, function);
}

bool JobImpl::HasUnsentRecipients()
{
    // Writes the buffered recipients so that the query sees them. The modified mark stays set, so
    // changed fields still wait for Save.
    Flush();
    return mapper_.HasUnsentRecipients(id_);
}

int JobImpl::GetRecipientCount()
{
    Flush();
    return mapper_.GetRecipientCount(id_);
}

int JobImpl::GetSentCount()
{
    Flush();
    return mapper_.GetSentCount(id_);
}

int JobImpl::GetFailedCount()
{
    Flush();
    return mapper_.GetFailedCount(id_);
}

int JobImpl::GetRetryCount()
{
    Flush();
    return mapper_.GetRetryCount(id_);
}

bool JobImpl::ContainsEmail(const std::string& email)
{
    // Asks both places instead of flushing, so the check writes nothing, and a hit in the buffer
    // spares the query.
    return buffer_.ContainsEmail(email) || mapper_.ContainsEmail(id_, email);
}

// The row and lines are written (JobChanged fires) before the buffered recipients, in a
// transaction of their own. A failure leaves the object modified, its buffer full.
void JobImpl::Save()
{
    if (!modified_)
        return;
    mapper_.SaveJob(*this, true, false);
    Flush();
    modified_ = false;
}

void JobImpl::Flush()
{
    if (buffer_.IsEmpty())
        return;
    mapper_.SaveRecipients(buffer_);
    // Reached only when the mapper call did not raise; after a failure the recipients remain for
    // the next attempt.
    buffer_.Clear();
}

RegularJob::RegularJob(std::int64_t id, ITemplateSource& templateSource, JobMapper& mapper)
    : JobImpl(id, mapper, templateSource)
{
}

void RegularJob::DeleteIfFinished() {}

TemporaryJob::TemporaryJob(std::int64_t id, ITemplateSource& templateSource, JobMapper& mapper)
    : JobImpl(id, mapper, templateSource)
{
}

void TemporaryJob::DeleteIfFinished()
{
    // Asks the mapper directly, so recipients still in the buffer are neither written nor counted.
    // A job without stored recipients has none unsent either, and this test keeps it from being
    // deleted before it is filled.
    if (Mapper().GetRecipientCount(GetId()) > 0)
        Mapper().DeleteJob(GetId(), false);
}

} // namespace JobDaemon
