/*
 * Keeps parsed templates by job id and one set of settings under a single mutex, and composes
 * messages from them. A template is read with the mutex released, and the generation number noted
 * before the read decides whether the result may be stored.
 */
#include "jobdaemon/JobTemplateCache.h"

#include <utility>

namespace JobDaemon {

JobTemplateCache::JobTemplateCache(Signals& signals)
    : changed_(signals.JobTemplateChanged.connect([this](const Job& job) { Forget(job.GetId()); }))
{
}

std::shared_ptr<const CMessage> JobTemplateCache::GetTemplate(Job& job)
{
    const std::string uri = job.GetTemplateUri();
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        auto found = entries_.find(job.GetId());
        if (found != entries_.end() && found->second.uri == uri)
            return found->second.message;
        generation = generation_;
    }
    // Read outside the lock: a change announced meanwhile must not wait for the template store.
    auto message = std::make_shared<const CMessage>(job.GetTemplate());
    std::lock_guard lock(mutex_);
    // If the read began at generation 4 and Forget made it 5, this caller still gets its message,
    // but the next call reads again.
    if (generation == generation_)
        entries_[job.GetId()] = Entry{uri, message};
    return message;
}

CompositionSettings JobTemplateCache::GetSettings()
{
    std::lock_guard lock(mutex_);
    if (!settings_)
        settings_ = CompositionSettings::Read();
    return *settings_;
}

CMessage JobTemplateCache::Compose(const Recipient& recipient, Job& job)
{
    // The shared pointer keeps the template alive even if Forget or Clear drops the entry during
    // composition.
    std::shared_ptr<const CMessage> message = GetTemplate(job);
    return recipient.ComposeMessage(*message, GetSettings());
}

void JobTemplateCache::Forget(std::int64_t jobId)
{
    std::lock_guard lock(mutex_);
    entries_.erase(jobId);
    // Counted even when nothing was erased, since a first read of this job may be under way.
    ++generation_;
}

void JobTemplateCache::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
    settings_.reset();
    ++generation_;
}

} // namespace JobDaemon
