// An in-memory job store that keeps the promises of DeliveryDaemon::IJobStore: CopyJob copies a
// job's settings without its recipients, MergeFrom gives an existing job of the same template the
// other's settings and appends the other's recipients, and copies any other job whole. It counts
// the calls the tests care about, and a store made by its factory keeps a "jobs.db3" file in its
// folder so that the folder holds what a real store would leave there.
#pragma once

#include "jobdaemon/MessengerJobStore.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace deliverytest {

struct FakeRecipient {
    std::string email;
    std::string name;
    std::string variables;
    bool priority = false;

    bool operator==(const FakeRecipient& other) const = default;
};

struct FakeJobRow {
    bool temporary = false;
    std::string templateUri;
    std::string name;
    std::string returnPath;
    StringList accountIds;
    StringList listGuids;
    std::vector<FakeRecipient> recipients;
    int saves = 0;
};

class FakeJobStore;

class FakeJob : public DeliveryDaemon::IJob {
public:
    FakeJob(FakeJobStore& store, std::int64_t id) : store_(store), id_(id) {}

    std::int64_t GetId() override { return id_; }
    void AddRecipient(const std::string& email, const std::string& name,
                      const std::string& variables, bool priority) override
    {
        Row().recipients.push_back({email, name, variables, priority});
    }
    bool ContainsEmail(const std::string& email) override
    {
        for (const FakeRecipient& recipient : Row().recipients) {
            if (recipient.email == email)
                return true;
        }
        return false;
    }
    std::vector<std::int64_t> GetRecipientIds() override
    {
        std::vector<std::int64_t> ids;
        for (std::size_t index = 0; index < Row().recipients.size(); ++index)
            ids.push_back(static_cast<std::int64_t>(index));
        return ids;
    }
    std::string GetRecipientEmail(std::int64_t recipientId) override
    {
        return Recipient(recipientId).email;
    }
    CMessage ComposeRecipientMessage(std::int64_t recipientId) override
    {
        CMessage message;
        message.SetTo(Recipient(recipientId).email);
        return message;
    }
    std::string GetTemplateUri() override { return Row().templateUri; }
    void SetOutAccountIds(const StringList& accountIds) override { Row().accountIds = accountIds; }
    void SetSourceListGuids(const StringList& listGuids) override { Row().listGuids = listGuids; }
    void SetName(const std::string& name) override { Row().name = name; }
    void SetReturnPath(const std::string& returnPath) override { Row().returnPath = returnPath; }
    void Save() override { ++Row().saves; }

    FakeJobRow& Row();

private:
    const FakeRecipient& Recipient(std::int64_t recipientId)
    {
        auto& recipients = Row().recipients;
        if (recipientId < 0 || recipientId >= static_cast<std::int64_t>(recipients.size()))
            ThrowZqkException(InternalErrorText(), 0);
        return recipients[static_cast<std::size_t>(recipientId)];
    }

    FakeJobStore& store_;
    std::int64_t id_;
};

class FakeJobStoreFactory : public DeliveryDaemon::IJobStoreFactory {
public:
    std::unique_ptr<DeliveryDaemon::IJobStore> Create(const std::filesystem::path& folder,
                                                      DeliveryDaemon::ITemplateStore&) override;

    int created = 0;
};

class FakeJobStore : public DeliveryDaemon::IJobStore {
public:
    explicit FakeJobStore(std::filesystem::path folder = {}) : folder_(std::move(folder))
    {
        if (!folder_.empty())
            std::ofstream(folder_ / "jobs.db3") << "jobs";
    }

    std::unique_ptr<DeliveryDaemon::IJob> FindJobByTemplateUri(const std::string& uri) override
    {
        ++findCalls;
        for (auto& [id, row] : jobs) {
            if (row.templateUri == uri)
                return std::make_unique<FakeJob>(*this, id);
        }
        return nullptr;
    }
    std::unique_ptr<DeliveryDaemon::IJob> CreateRegularJob(const std::string& uri) override
    {
        return Insert(NewRow(false, uri));
    }
    std::unique_ptr<DeliveryDaemon::IJob> CreateTemporaryJob(const std::string& uri) override
    {
        return Insert(NewRow(true, uri));
    }
    std::unique_ptr<DeliveryDaemon::IJob> CopyJob(DeliveryDaemon::IJob& job) override
    {
        FakeJobRow copy = dynamic_cast<FakeJob&>(job).Row();
        copy.recipients.clear();
        copy.saves = 0;
        return Insert(copy);
    }
    void Close() override {}
    void DeleteAll() override
    {
        jobs.clear();
        if (!folder_.empty())
            std::filesystem::remove(folder_ / "jobs.db3");
    }
    void MergeFrom(DeliveryDaemon::IJobStore& other, const Progress& progress) override
    {
        ++mergeCalls;
        for (const auto& [id, source] : dynamic_cast<FakeJobStore&>(other).jobs) {
            auto target = FindJobByTemplateUri(source.templateUri);
            if (!target) {
                Insert(source);
            } else {
                FakeJobRow& row = dynamic_cast<FakeJob&>(*target).Row();
                row.name = source.name;
                row.returnPath = source.returnPath;
                row.accountIds = source.accountIds;
                row.listGuids = source.listGuids;
                row.recipients.insert(row.recipients.end(), source.recipients.begin(),
                                      source.recipients.end());
            }
            if (progress)
                progress();
        }
    }
    DeliveryDaemon::IJobStoreFactory& GetFactory() override { return factory; }

    // The one job of the template; fails the test when there is none.
    FakeJobRow& JobOf(const std::string& uri)
    {
        for (auto& [id, row] : jobs) {
            if (row.templateUri == uri)
                return row;
        }
        throw std::runtime_error("no job of " + uri);
    }

    std::map<std::int64_t, FakeJobRow> jobs;
    FakeJobStoreFactory factory;
    int findCalls = 0;
    int mergeCalls = 0;

private:
    static FakeJobRow NewRow(bool temporary, const std::string& uri)
    {
        FakeJobRow row;
        row.temporary = temporary;
        row.templateUri = uri;
        return row;
    }

    std::unique_ptr<DeliveryDaemon::IJob> Insert(FakeJobRow row)
    {
        const std::int64_t id = nextId_++;
        jobs[id] = std::move(row);
        return std::make_unique<FakeJob>(*this, id);
    }

    std::filesystem::path folder_;
    std::int64_t nextId_ = 1;
};

inline FakeJobRow& FakeJob::Row()
{
    return store_.jobs.at(id_);
}

inline std::unique_ptr<DeliveryDaemon::IJobStore>
FakeJobStoreFactory::Create(const std::filesystem::path& folder, DeliveryDaemon::ITemplateStore&)
{
    ++created;
    return std::make_unique<FakeJobStore>(folder);
}

} // namespace deliverytest
