// The engine's store of message templates over one "messages.db3", and the face each user of
// templates expects: the job store reads a job's message and subject (JobDaemon::ITemplateSource),
// the messenger stores what it composes (DeliveryDaemon::ITemplateStore), list records open the
// templates of follow-ups and rules (DataLayer::ITemplateStore). The registry's context keeps the
// repository of the data folder; the factory opens repositories on other files, such as the
// messenger's temporary one.
//
// No lock of its own: each call runs on the calling thread's own connection and each store
// operation is its own transaction, so any thread may call at any time.
#pragma once

#include "datalayer/ITemplateStore.h"
#include "datalayer/SqliteTemplateMapper.h"
#include "datalayer/TemplateSignals.h"
#include "engine/JobTemplateSource.h"
#include "engine/MessengerTemplateStore.h"

#include <filesystem>
#include <memory>
#include <string>

class TemplateRepository : public JobDaemon::ITemplateSource,
                           public DeliveryDaemon::ITemplateStore,
                           public DataLayer::ITemplateStore {
public:
    // Opens the file, creating it and its table when missing.
    explicit TemplateRepository(const std::filesystem::path& path);
    TemplateRepository(const TemplateRepository&) = delete;
    TemplateRepository& operator=(const TemplateRepository&) = delete;
    ~TemplateRepository() override;

    // JobDaemon::ITemplateSource. A URI without a row raises "No such template." and adds none.
    CMessage GetTemplateMessage(const std::string& uri) override;
    std::string GetTemplateSubject(const std::string& uri) override;
    // Drops every connection; the next call opens new ones.
    virtual void Close();
    virtual TemplateSignals& GetSignals();
    // Switches to the file (the registry reopens its stores this way).
    void Open(const std::filesystem::path& path);
    // Whether a template with the URI is stored.
    bool Exists(const std::string& uri);

    // DeliveryDaemon::ITemplateStore.
    std::string SaveNewTemplate(const CMessage& message) override;
    void RemoveAllTemplates() override;
    // `other` must be a TemplateRepository (every store the factory makes is one); any other
    // store is refused with std::invalid_argument.
    void CopyTemplatesFrom(DeliveryDaemon::ITemplateStore& other,
                           const Progress& progress) override;
    DeliveryDaemon::ITemplateStoreFactory& GetFactory() override;

    // DataLayer::ITemplateStore: never checks the URI and reads nothing until the message is used.
    std::unique_ptr<DataLayer::ITemplate> OpenTemplate(const std::string& uri) override;

    // Opens repositories on other files; one per process.
    class Factory : public DeliveryDaemon::ITemplateStoreFactory {
    public:
        std::unique_ptr<DeliveryDaemon::ITemplateStore>
        Open(const std::filesystem::path& path) override;
    };

private:
    TemplateSignals signals_;
    SqliteTemplateMapper mapper_;
};
