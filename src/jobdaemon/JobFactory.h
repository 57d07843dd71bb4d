// Makes job objects by the type name stored in the jobs table ("class JobDaemon::RegularJob",
// "class JobDaemon::TemporaryJob"), each bound to the factory's job mapper and template source.
#pragma once

#include "engine/JobTemplateSource.h"
#include "jobdaemon/Job.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace JobDaemon {

class JobMapper;

class JobFactory {
public:
    using Creator = std::function<std::unique_ptr<Job>(const std::int64_t id, JobFactory& factory)>;

    JobFactory(JobMapper& mapper, ITemplateSource& templateSource);
    JobFactory(const JobFactory&) = delete;
    JobFactory& operator=(const JobFactory&) = delete;

    void Register(const std::string& typeName, Creator creator);
    // Raises Exception "Unknown job type" for a name not registered.
    std::unique_ptr<Job> Create(const std::string& typeName, const std::int64_t id);
    std::unique_ptr<Job> CreateRegularJob(const std::int64_t id);
    std::unique_ptr<Job> CreateTemporaryJob(const std::int64_t id);

    JobMapper& GetMapper() const { return mapper_; }
    ITemplateSource& GetTemplateSource() const { return templateSource_; }

private:
    JobMapper& mapper_;
    ITemplateSource& templateSource_;
    std::map<std::string, Creator> creators_;
};

} // namespace JobDaemon
