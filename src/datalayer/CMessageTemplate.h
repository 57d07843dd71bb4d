// The message template that a list record holds: a template of the store, opened by URI, and
// whether the record's table was opened read-only, in which case the template may be read but
// neither saved nor deleted. Copies are independent: each holds its own clone of the template.
#pragma once

#include "datalayer/ITemplateStore.h"

#include <memory>
#include <string>

class CMessageTemplate {
public:
    CMessageTemplate(const std::string& uri, bool readOnly, DataLayer::ITemplateStore& store);
    CMessageTemplate(const CMessageTemplate& other);
    CMessageTemplate& operator=(const CMessageTemplate& other);
    ~CMessageTemplate();

    // Read-only: the Internal error "Attempt to save readonly CMessageTemplate instance." and
    // nothing is written.
    void Save();
    // Read-only: the Internal error "Attempt to delete readonly message template.".
    void Delete();

    bool IsReadOnly() const { return readOnly_; }
    std::string GetUri() const;
    const CMessage& GetMessage() const;
    CMessage& GetMessage();
    void SetMessage(const CMessage& message);

private:
    bool readOnly_;
    std::shared_ptr<DataLayer::ITemplate> template_; // never null
};
