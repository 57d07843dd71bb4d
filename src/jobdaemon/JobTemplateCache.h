// What composing needs of a job, read once per job instead of once per recipient: the parsed
// template message and the composition settings. The scheduler clears it at the start of every
// tick; a job's template is dropped as soon as JobTemplateChanged announces a change of it, and
// read again when the job's template URI differs from the one it was read for.
//
// Thread-safe: the change signal may fire on the GUI thread while a tick composes.
#pragma once

#include "jobdaemon/Job.h"
#include "jobdaemon/Recipient.h"
#include "jobdaemon/Signals.h"
#include "mime/Message.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace JobDaemon {

class JobTemplateCache {
public:
    // Listens to the hub's JobTemplateChanged until it ends.
    explicit JobTemplateCache(Signals& signals);
    JobTemplateCache(const JobTemplateCache&) = delete;
    JobTemplateCache& operator=(const JobTemplateCache&) = delete;

    // The job's template as read at the first use since the last Clear or change; the template
    // source's error when it cannot be read (nothing is kept then).
    std::shared_ptr<const CMessage> GetTemplate(Job& job);
    CompositionSettings GetSettings();
    // The recipient's message from its job's template and the settings, both as cached.
    CMessage Compose(const Recipient& recipient, Job& job);

    void Forget(std::int64_t jobId);
    // Templates and settings are read anew from here on.
    void Clear();

private:
    struct Entry {
        std::string uri;
        std::shared_ptr<const CMessage> message;
    };

    std::mutex mutex_; // guards entries_, settings_ and generation_
    std::map<std::int64_t, Entry> entries_;
    std::optional<CompositionSettings> settings_;
    std::uint64_t generation_ = 0; // counts Forget and Clear: a read begun before is not kept
    boost::signals2::scoped_connection changed_;
};

} // namespace JobDaemon
