// The unit of work of a messenger: a private template store and a private job store in an
// intermediate folder of their own below the program's temporary folder. Everything a messenger
// composes is written there; the main stores (messages.db3 and jobs.db3 of the data folder) are
// written only by Commit, in two bulk steps, after which the transaction starts again on a fresh
// folder. Renew (true) throws the work away instead.
//
// A job of the main store that the transaction adds to is copied in with its settings only
// (IJobStore::CopyJob), so a reply into a job of many thousand recipients costs what a reply into
// a new job costs; the merge at commit adds the copy's recipients to the main job.
//
// One thread at a time. What a kill -9 leaves: the intermediate folder, which no store reads
// (the main stores are untouched); killed inside Commit, the templates copied so far stay in
// messages.db3 without a job, and the jobs' merge is the job store's own transaction.
#pragma once

#include "engine/MessengerTemplateStore.h"
#include "jobdaemon/MessengerJobStore.h"
#include "mime/Message.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace DeliveryDaemon {

class MessengerTransaction {
public:
    using Progress = std::function<void()>;

    // Creates the intermediate folder and opens both private stores in it. The main stores are
    // not owned and must outlive the transaction.
    MessengerTransaction(IJobStore& mainJobStore, ITemplateStore& mainTemplateStore);
    MessengerTransaction(const MessengerTransaction&) = delete;
    MessengerTransaction& operator=(const MessengerTransaction&) = delete;
    // Renew (false); errors are logged and swallowed.
    ~MessengerTransaction();

    // The private job of the template; else a copy of the main store's job (settings only),
    // which later requests in this transaction find again; else null.
    std::unique_ptr<IJob> FindJob(const std::string& templateUri);
    // FindJob, else a new regular job of the template in the private store.
    std::unique_ptr<IJob> FindOrCreateJob(const std::string& templateUri);
    // Stores the message as a new template and makes a new temporary job of it.
    std::unique_ptr<IJob> CreateMessageJob(const CMessage& message);
    // Stores the message as a new template in the private store; returns its URI.
    std::string StoreTemplate(const CMessage& message);

    // Templates into the main template store, then jobs into the main job store, then Renew
    // (true). A failure leaves the private stores as they were, for a later Commit.
    void Commit(const Progress& progress);
    // Empties and deletes the intermediate folder (giving up after 5 seconds with a warning);
    // with `reopen`, continues on a new folder with empty stores, else ends with none.
    void Renew(bool reopen);

    // Empty once the transaction has ended.
    const std::filesystem::path& GetFolder() const { return folder_; }

private:
    void OpenStores();
    IJobStore& PrivateJobStore();
    ITemplateStore& PrivateTemplateStore();

    IJobStore& mainJobStore_;
    ITemplateStore& mainTemplateStore_;
    std::filesystem::path folder_;
    std::unique_ptr<ITemplateStore> templateStore_;
    std::unique_ptr<IJobStore> jobStore_;
};

} // namespace DeliveryDaemon
