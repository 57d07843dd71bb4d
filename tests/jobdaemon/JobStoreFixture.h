// A real jobs database in a folder of its own, with a real template repository beside it and the
// signal hub, for the tests of the job model, the job mapper and composition.
#pragma once

#include "engine/TemplateRepository.h"
#include "jobdaemon/JobMapper.h"
#include "jobdaemon/Signals.h"

#include "support/SqliteQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The repository, counting how often a template message is read.
class CountingTemplateSource : public JobDaemon::ITemplateSource {
public:
    explicit CountingTemplateSource(TemplateRepository& repository) : repository_(repository) {}

    CMessage GetTemplateMessage(const std::string& uri) override
    {
        ++messageReads;
        return repository_.GetTemplateMessage(uri);
    }
    std::string GetTemplateSubject(const std::string& uri) override
    {
        return repository_.GetTemplateSubject(uri);
    }

    int messageReads = 0;

private:
    TemplateRepository& repository_;
};

struct JobStore {
    explicit JobStore(const std::string& name = "jobs") : JobStore(MakeScratchFolder(name)) {}
    // The store in a folder that may already hold one.
    explicit JobStore(const std::filesystem::path& existingFolder)
        : folder(existingFolder), templates(folder / "messages.db3"), source(templates),
          mapper(std::make_unique<JobDaemon::JobMapper>(folder / "jobs.db3", source, signals))
    {
    }

    JobDaemon::JobMapper& Mapper() { return *mapper; }

    // Stores one recipient of the job and returns its id.
    std::int64_t AddStored(JobDaemon::Job& job, const std::string& email, bool priority = false)
    {
        job.AddRecipient(email, "", "", priority);
        job.Save();
        return mapper->GetRecipientIds(job.GetId()).back();
    }
    // Reads the recipient, lets `change` edit it and saves it.
    template <typename Change> void Update(std::int64_t id, Change change)
    {
        auto recipient = mapper->FindRecipient(id);
        ASSERT_TRUE(recipient);
        change(*recipient);
        mapper->SaveRecipient(false, false, *recipient);
    }

    // Column 0 of every row, read straight from the file.
    std::vector<std::string> Column(const std::string& sql)
    {
        return QueryTexts(*mapper, sql);
    }
    std::string Text(const std::string& sql)
    {
        auto values = Column(sql);
        return values.empty() ? "<none>" : values.front();
    }
    int Int(const std::string& sql) { return std::stoi(Text(sql)); }

    // Where the recipient is: "account/type".
    std::string Placement(std::int64_t recipientId)
    {
        return Text("SELECT lines.out_account_id || '/' || lines.type FROM recipients JOIN lines "
                    "ON lines.id = recipients.line_id WHERE recipients.id = " +
                    std::to_string(recipientId) + ";");
    }

    // Lines whose count differs from the rows on them, and accounts without exactly one line of
    // each of the five types; both empty in a sound file.
    std::vector<std::string> BrokenLines()
    {
        auto broken = Column("SELECT 'line ' || lines.id || ' counts ' || lines.recipient_count || "
                             "' holds ' || (SELECT count(*) FROM recipients WHERE line_id = "
                             "lines.id) FROM lines WHERE lines.recipient_count != (SELECT count(*) "
                             "FROM recipients WHERE line_id = lines.id);");
        auto badSets = Column("SELECT 'job ' || job_id || ' account ' || out_account_id FROM lines "
                              "GROUP BY job_id, out_account_id HAVING count(*) != 5 OR "
                              "count(DISTINCT type) != 5;");
        broken.insert(broken.end(), badSets.begin(), badSets.end());
        return broken;
    }

    std::filesystem::path folder;
    TemplateRepository templates;
    CountingTemplateSource source;
    JobDaemon::Signals signals;
    std::unique_ptr<JobDaemon::JobMapper> mapper;
};

} // namespace testsupport
