/*
 * Finds the creator registered for a type name and calls it with the job id and the factory
 * itself, from which it can take the mapper and the template source. The two shortcuts use the
 * same map, so their types must be registered before use.
 */
#include "jobdaemon/JobFactory.h"

#include "jobdaemon/Exception.h"
#include "jobdaemon/JobImpl.h"
#include "utility/log/DebugTrace.h"

#include <utility>

namespace JobDaemon {

JobFactory::JobFactory(JobMapper& mapper, ITemplateSource& templateSource)
    : mapper_(mapper), templateSource_(templateSource)
{
}

void JobFactory::Register(const std::string& typeName, Creator creator)
{
    // Registering a name again replaces its earlier creator.
    creators_[typeName] = std::move(creator);
    DebugTraceLocation();
    DebugTrace("Registering %s\n", typeName.c_str());
}

std::unique_ptr<Job> JobFactory::Create(const std::string& typeName, const std::int64_t id)
{
    auto creator = creators_.find(typeName);
    if (creator == creators_.end())
        throw Exception("Unknown job type");
    return creator->second(id, *this);
}

std::unique_ptr<Job> JobFactory::CreateRegularJob(const std::int64_t id)
{
    return Create(RegularJob::TypeName, id);
}

std::unique_ptr<Job> JobFactory::CreateTemporaryJob(const std::int64_t id)
{
    return Create(TemporaryJob::TypeName, id);
}

} // namespace JobDaemon
