// How the message delivery side (the messenger, the follow-up and broadcast schedulers) composes
// outgoing mail as jobs: it finds or creates the job of a template, sets what the job needs, adds
// recipients, and opens private job stores of its own in which a batch of work collects until it
// is merged into the main store. Declared here, below the messenger, because the job store glue
// over the job manager implements it.
#pragma once

#include "engine/MessengerTemplateStore.h"
#include "mime/Message.h"
#include "utility/text/StringList.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DeliveryDaemon {

// One job of a store. Deleting the object leaves the job in its store.
class IJob {
public:
    virtual ~IJob() = default;

    virtual std::int64_t GetId() = 0;
    // Buffered; written with the next full batch or Save. `priority` puts the recipient on the
    // job's pending-priority line. `variables` is the recipient's merge variables as text.
    virtual void AddRecipient(const std::string& email, const std::string& name,
                              const std::string& variables, bool priority) = 0;
    virtual bool ContainsEmail(const std::string& email) = 0;
    virtual std::vector<std::int64_t> GetRecipientIds() = 0;
    // An id the job does not hold raises the Internal error.
    virtual std::string GetRecipientEmail(std::int64_t recipientId) = 0;
    virtual CMessage ComposeRecipientMessage(std::int64_t recipientId) = 0;
    virtual std::string GetTemplateUri() = 0;
    virtual void SetOutAccountIds(const StringList& accountIds) = 0;
    virtual void SetSourceListGuids(const StringList& listGuids) = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual void SetReturnPath(const std::string& returnPath) = 0;
    // Writes the job when it changed, and its buffered recipients.
    virtual void Save() = 0;
};

class IJobStoreFactory;

class IJobStore {
public:
    using Progress = std::function<void()>;

    virtual ~IJobStore() = default;

    // Null when no job has the template URI.
    virtual std::unique_ptr<IJob> FindJobByTemplateUri(const std::string& templateUri) = 0;
    virtual std::unique_ptr<IJob> CreateRegularJob(const std::string& templateUri) = 0;
    // A job that deletes itself once it has recipients and every one of them is sent.
    virtual std::unique_ptr<IJob> CreateTemporaryJob(const std::string& templateUri) = 0;
    // A new job here of the same kind, with the settings and lines of the job of another store
    // and none of its recipients: the copy costs the same however many recipients the job has.
    virtual std::unique_ptr<IJob> CopyJob(IJob& job) = 0;
    virtual void Close() = 0;
    // Empties the store: its database and its audit file go.
    virtual void DeleteAll() = 0;
    // Every job of the other store with its recipients into this one: a job whose template URI
    // this store has takes the other's settings and gains its recipients, any other is copied
    // whole. So a job copied here with CopyJob, filled and merged back, ends as a full copy
    // would. `progress` (may be empty) is called per recipient and per job.
    virtual void MergeFrom(IJobStore& other, const Progress& progress) = 0;
    virtual IJobStoreFactory& GetFactory() = 0;
};

class IJobStoreFactory {
public:
    virtual ~IJobStoreFactory() = default;

    // A store whose database and audit file lie in the folder, reading templates from the given
    // store, with a queue that accepts nothing: nothing is ever sent from it.
    virtual std::unique_ptr<IJobStore> Create(const std::filesystem::path& folder,
                                              ITemplateStore& templateStore) = 0;
};

} // namespace DeliveryDaemon
