// The interfaces through which list records reach the message templates they name by URI:
// ITemplateStore opens a template, ITemplate reads, changes, saves or deletes one. The engine's
// template repository implements both over messages.db3; records hold a template through
// CMessageTemplate.
#pragma once

#include "mime/Message.h"

#include <memory>
#include <string>

namespace DataLayer {

// One template. Its message is read from the store on first access, so opening costs nothing.
// An object is used by one thread at a time.
class ITemplate {
public:
    virtual ~ITemplate() = default;

    // A new, independent template for the same URI holding a copy of the loaded message and its
    // loaded state.
    virtual std::unique_ptr<ITemplate> Clone() const = 0;
    // Writes the message under the URI.
    virtual void Save() = 0;
    // Soft-deletes the URI; the object keeps its loaded message.
    virtual void Delete() = 0;
    virtual std::string GetUri() const = 0;
    virtual const CMessage& GetMessage() const = 0;
    // Replaces the message; it counts as loaded from then on.
    virtual void SetMessage(const CMessage& message) = 0;
    virtual CMessage& GetMessage() = 0;
};

class ITemplateStore {
public:
    virtual ~ITemplateStore() = default;

    // Never fails for an unknown URI: its message is empty until one is saved.
    virtual std::unique_ptr<ITemplate> OpenTemplate(const std::string& uri) = 0;
};

} // namespace DataLayer
