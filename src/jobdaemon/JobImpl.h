// The job over the job mapper, and its two kinds, which differ only in what happens once every
// recipient is done: a regular job stays in the database, a temporary job deletes itself.
//
// New recipients wait in a buffer of at most BufferLimit recipients; adding one more writes the
// full buffer in one transaction first, so a job filled with n recipients is written in batches
// of BufferLimit and the rest at the next Save or count. A job object that ends while still
// modified saves itself; a failure of that save is logged, since a destructor cannot raise.
#pragma once

#include "engine/JobTemplateSource.h"
#include "jobdaemon/Job.h"
#include "jobdaemon/RecipientBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace JobDaemon {

class JobMapper;

class JobImpl : public Job {
public:
    static constexpr std::size_t BufferLimit = 2000;

    JobImpl(std::int64_t id, JobMapper& mapper, ITemplateSource& templateSource);
    ~JobImpl() override;
    JobImpl(const JobImpl&) = delete;
    JobImpl& operator=(const JobImpl&) = delete;

    bool HasFlags(const int mask) const override;
    void SetFlags(const int mask) override;
    void ClearFlags(const int mask) override;

    std::int64_t GetId() const override { return id_; }
    void SetName(const std::string& name) override;
    std::string GetName() const override { return name_; }
    void SetTemplateUri(const std::string& uri) override;
    std::string GetTemplateUri() const override { return templateUri_; }
    void SetOutAccountIds(const StringList& ids) override;
    StringList GetOutAccountIds() const override { return outAccountIds_; }
    void SetSourceListGuids(const StringList& guids) override;
    StringList GetSourceListGuids() const override { return sourceListGuids_; }
    void SetReturnPath(const std::string& returnPath) override;
    std::string GetReturnPath() const override { return returnPath_; }

    void AddRecipient(const std::string& email, const std::string& name,
                      const std::string& pmVariables, bool priority) override;
    Recipient CreateRecipient(const std::string& email, const std::string& name,
                              const std::string& pmVariables, bool priority) override;
    CMessage GetTemplate() override;
    std::string GetFirstOutAccountId() const override;
    std::string GetNextOutAccountId(const std::string& id) const override;

    std::unique_ptr<Recipient> GetRecipient(const std::int64_t id) override;
    std::vector<std::int64_t> GetRecipientIds() override;
    void ForEachRecipient(const RecipientFunction& function) override;
    bool HasUnsentRecipients() override;
    int GetRecipientCount() override;
    int GetSentCount() override;
    int GetFailedCount() override;
    int GetRetryCount() override;
    bool ContainsEmail(const std::string& email) override;

    void Save() override;
    void SetModified(bool modified) override { modified_ = modified; }

    // Writes the buffered recipients, if any, and empties the buffer; on a failure the buffer
    // keeps them.
    void Flush();

protected:
    JobMapper& Mapper() const { return mapper_; }

private:
    std::int64_t id_;
    JobMapper& mapper_;
    ITemplateSource& templateSource_;
    std::string name_;
    StringList outAccountIds_;
    std::string templateUri_;
    StringList sourceListGuids_;
    std::string returnPath_;
    RecipientBuffer buffer_;
    int flags_ = ActiveFlag;
    bool modified_ = false;
};

class RegularJob : public JobImpl {
public:
    static constexpr const char* TypeName = "class JobDaemon::RegularJob";

    RegularJob(std::int64_t id, ITemplateSource& templateSource, JobMapper& mapper);
    // Nothing: a regular job stays.
    void DeleteIfFinished() override;
};

class TemporaryJob : public JobImpl {
public:
    static constexpr const char* TypeName = "class JobDaemon::TemporaryJob";

    TemporaryJob(std::int64_t id, ITemplateSource& templateSource, JobMapper& mapper);
    // Deletes the job when the database holds recipients of it; a job not yet filled stays.
    void DeleteIfFinished() override;
};

} // namespace JobDaemon
