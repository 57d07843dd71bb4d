// How the messenger, which turns replies, broadcasts and follow-ups into jobs, stores the
// messages it composes: it fills a temporary store opened through the main store's factory while
// it composes a batch, copies it into the main store on commit and then removes the temporary
// one. Declared here, below the messenger, because the engine's template repository implements it.
#pragma once

#include "mime/Message.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace DeliveryDaemon {

class ITemplateStoreFactory;

class ITemplateStore {
public:
    using Progress = std::function<void()>;

    virtual ~ITemplateStore() = default;

    // Stores a copy of the message under a new URI and returns the URI.
    virtual std::string SaveNewTemplate(const CMessage& message) = 0;
    // Every template goes, and the store's file with them.
    virtual void RemoveAllTemplates() = 0;
    // Copies every template of the other store into this one; `progress` (may be empty) is
    // called after each.
    virtual void CopyTemplatesFrom(ITemplateStore& other, const Progress& progress) = 0;
    virtual ITemplateStoreFactory& GetFactory() = 0;
};

class ITemplateStoreFactory {
public:
    virtual ~ITemplateStoreFactory() = default;

    // A store over the database file at the path, created when missing.
    virtual std::unique_ptr<ITemplateStore> Open(const std::filesystem::path& path) = 0;
};

} // namespace DeliveryDaemon
