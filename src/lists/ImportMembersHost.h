// What the import dialog asks of the window that opened it: the fields a column may be assigned
// to, those that must be, the management of the custom fields, and one subscriber per record
// (or the reason the record cannot be one).
#pragma once

#include "importexport/ImportEditor.h"

#include <string>
#include <vector>

class QWidget;

class ImportMembersHost {
public:
    virtual std::vector<std::string> GetRequiredFields() = 0;
    virtual void ManageFields(QWidget* parent) = 0;
    virtual std::vector<std::string> GetTargetFields() = 0;
    // Target field → value, trimmed; only fields some column is assigned to. Empty when the
    // record was taken, else why it was refused (in words, naming the value).
    virtual std::string ImportMember(const Import::ColumnMap& record) = 0;
    // Around each batch of records: the addresses the batch brings, so the host can look them
    // up together; then the batch is over.
    virtual void BeginImportBatch(const std::vector<std::string>& /*emails*/) {}
    virtual void EndImportBatch() {}
    // The records of one run arrive between these: Cancel takes back everything the run's
    // records added or replaced, End keeps it.
    virtual void BeginImportRun() = 0;
    virtual void EndImportRun() = 0;
    virtual void CancelImportRun() = 0;

protected:
    ~ImportMembersHost() = default;
};
