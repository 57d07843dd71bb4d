// The template objects the template repository hands out: a handle on one URI of the store whose
// message is read on first use, and the DataLayer::ITemplate over it. Neither is shared between
// threads (the loaded message is unguarded).
#pragma once

#include "datalayer/ITemplateStore.h"
#include "datalayer/SqliteTemplateMapper.h"

#include <memory>
#include <string>

class TemplateHandle {
public:
    // Not loaded; nothing is read until the message is used.
    TemplateHandle(std::string uri, SqliteTemplateMapper& mapper);

    const std::string& GetUri() const { return uri_; }
    // Loads the stored text on first use; a URI without a row gets an empty one (GetMime).
    CMessage& GetMessage() const;
    void SetMessage(const CMessage& message);
    // Writes the message as MIME text under the URI; a message never used is loaded first, so
    // saving an untouched template keeps its text.
    void Save() const;
    void SoftDelete() const;

private:
    std::string uri_;
    mutable bool loaded_ = false;
    mutable CMessage message_;
    SqliteTemplateMapper* mapper_;
};

class Template : public DataLayer::ITemplate {
public:
    explicit Template(TemplateHandle handle);

    std::unique_ptr<DataLayer::ITemplate> Clone() const override;
    void Save() override;
    // Frees the URI in the store; this object keeps its loaded message and stays usable.
    void Delete() override;
    std::string GetUri() const override;
    const CMessage& GetMessage() const override;
    void SetMessage(const CMessage& message) override;
    CMessage& GetMessage() override;

private:
    TemplateHandle handle_;
};
