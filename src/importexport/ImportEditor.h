// The presenter of a subscriber import: names the columns of an import file, keeps which column
// goes to which target field, and in the run hands every data record, keyed by target field, to
// its views. The source is the caller's and must outlive its use here.
#pragma once

#include "importexport/ImportSource.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Import {

using ColumnMap = std::map<std::string, std::string>;

struct ImportEditorView {
    virtual ~ImportEditorView() = default;
    // Column name → sample value; column name → target field; whether row 1 holds the names.
    virtual void ShowColumns(const ColumnMap& columns, const ColumnMap& mapping,
                             bool firstRowIsHeader) = 0;
    virtual void BeginImport(int recordCount) = 0;
    // Target field → value.
    virtual void ImportRecord(const ColumnMap& record) = 0;
    // The same for the run's last view, which may keep the record without copying it.
    virtual void TakeRecord(ColumnMap&& record) { ImportRecord(record); }
    // Also after an error of the run, before the error goes on to the caller.
    virtual void EndImport() = 0;
    // A record of the run that could not be read, passed over: why, with its line.
    virtual void RefuseRecord(const std::string& /*reason*/) {}
};

class ImportEditor {
public:
    // Where the mapping of each import file is remembered.
    struct MappingRepository {
        virtual ~MappingRepository() = default;
        virtual void Save(const std::string& key, const ColumnMap& mapping) = 0;
        virtual ColumnMap Load(const std::string& key) = 0;
    };

    explicit ImportEditor(Source& source);

    void AttachView(ImportEditorView& view);
    void DetachView(ImportEditorView& view);

    // A new source starts with the header flag set and no mapping.
    void SetSource(Source& source);
    // A change of the flag drops the mapping: the column names change with it.
    void SetFirstRowIsHeader(bool firstRowIsHeader);
    bool GetFirstRowIsHeader() const { return firstRowIsHeader_; }
    void SetMapping(const std::string& column, const std::string& target);
    void RemoveMapping(const std::string& column);
    const ColumnMap& GetMapping() const { return mapping_; }
    void LoadMapping(const std::string& key, MappingRepository& repository);
    void SaveMapping(const std::string& key, MappingRepository& repository);
    // With no mapping yet and a header row: the columns whose names say their target field are
    // mapped to it. A mapping remembered for the file is left as it is.
    void ProposeMapping(const std::vector<std::string>& targetFields);

    // Data records to expect: the file's non-empty lines without the header line.
    int GetRecordCount();
    void Refresh();
    void Import();
    // The same run told to the one view only (the others are not told of it): how a worker
    // thread runs the import while the attached views belong to the GUI thread.
    void ImportTo(ImportEditorView& view);

    // Names that occur more than once become "name(1)", "name(2)", ... from left to right.
    static std::vector<std::string> MakeColumnNames(const std::vector<std::string>& names);
    // Columns beyond the names are "Column #n" (n from 1); missing fields give empty values.
    static ColumnMap BuildColumns(const std::vector<std::string>& names, const Fields& fields);

private:
    // The columns of a record of `fieldCount` fields that go to a target field: each column's
    // index and target, in the order of the column names, so that of two columns assigned to
    // one field the later name's value is kept (as a map of the columns by name would give it).
    struct ColumnTargets {
        std::size_t fieldCount = 0;
        std::vector<std::pair<std::size_t, const std::string*>> columns;
    };

    bool ReadNextNonBlank(Fields& trimmed);
    Fields GetTrimmedFields();
    const ColumnTargets& TargetsFor(const std::vector<std::string>& names,
                                    std::size_t fieldCount);
    void ImportCurrentRecord(const std::vector<std::string>& names, Fields& trimmed);
    void ImportAll();
    void RunImport(const std::vector<ImportEditorView*>& targets);

    std::vector<ImportEditorView*> views_;
    std::vector<ImportEditorView*> runTargets_; // the views told of the run under way
    Source* source_ = nullptr;
    bool firstRowIsHeader_ = true;
    ColumnMap mapping_;
    std::optional<ColumnTargets> targets_; // of the run under way, for its last field count
};

} // namespace Import
