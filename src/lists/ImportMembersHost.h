// What the import dialog asks of the window that opened it: the fields a column may be assigned
// to, those that must be, the management of the custom fields, and one subscriber per record
// (or the reason the record cannot be one).
//
// A run of an import file is told in this order: BeginImportRun on the GUI thread; then, on one
// worker thread, the batches (BeginImportBatch, ImportMember for each record, EndImportBatch)
// and FinishImportRun; last EndImportRun on the GUI thread. From BeginImportRun to EndImportRun
// the host's GUI thread leaves alone whatever those worker calls change, and the host puts its
// questions to the person through the run's WorkerQuestions.
#pragma once

#include "controls/WorkerQuestions.h"
#include "importexport/ImportEditor.h"

#include <string>
#include <vector>

class QWidget;

class ImportMembersHost {
public:
    virtual std::vector<std::string> GetRequiredFields() = 0;
    virtual void ManageFields(QWidget* parent) = 0;
    virtual std::vector<std::string> GetTargetFields() = 0;
    // The record's target fields and their values, trimmed; only fields some column is assigned
    // to. Empty when the record was taken, else why it was refused (in words, naming the value).
    // On the run's worker during a run; on the GUI thread outside one.
    virtual std::string ImportMember(const Import::RecordView& record) = 0;
    // Around each batch of records: the addresses the batch brings, so the host can look them
    // up together; then the batch is over.
    virtual void BeginImportBatch(const std::vector<std::string>& /*emails*/) {}
    virtual void EndImportBatch() {}
    // GUI thread: a run begins; `questions` lasts until EndImportRun.
    virtual void BeginImportRun(WorkerQuestions& questions) = 0;
    // The run's worker, after its last record: keep what the run's records added or replaced,
    // or (cancelled) take all of it back.
    virtual void FinishImportRun(bool keep) = 0;
    // GUI thread: the run is over, its worker has ended (also after a failure of the run).
    virtual void EndImportRun() = 0;

protected:
    ~ImportMembersHost() = default;
};
