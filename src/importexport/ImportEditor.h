// The presenter of a subscriber import: names the columns of an import file, keeps which column
// goes to which target field, and in the run hands every data record, keyed by target field, to
// its views. The source is the caller's and must outlive its use here.
#pragma once

#include "importexport/ImportSource.h"

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Import {

using ColumnMap = std::map<std::string, std::string>;

// The target fields a run's records carry, ascending and each once; the records of a run share
// one list while their number of fields stays the same.
using RecordFields = std::shared_ptr<const std::vector<std::string>>;

// One record of a run: the value of each of its fields, as views valid for the call that hands
// the record over.
struct RecordView {
    const std::vector<std::string>* fields = nullptr;
    std::span<const std::string_view> values;
    // The field's value; empty when the record has no such field.
    std::string_view Find(std::string_view field) const;
};

// A record given as a ColumnMap, viewed as a RecordView for as long as the map lives.
class ColumnMapRecord {
public:
    explicit ColumnMapRecord(const ColumnMap& record);
    RecordView View() const { return {&fields_, values_}; }

private:
    std::vector<std::string> fields_;
    std::vector<std::string_view> values_;
};

struct ImportEditorView {
    virtual ~ImportEditorView() = default;
    // Column name → sample value; column name → target field; whether row 1 holds the names.
    virtual void ShowColumns(const ColumnMap& columns, const ColumnMap& mapping,
                             bool firstRowIsHeader) = 0;
    virtual void BeginImport(int recordCount) = 0;
    // Target field → value.
    virtual void ImportRecord(const ColumnMap& record) = 0;
    // The same record as the run makes it: its fields and, one for each, its value. Made a
    // ColumnMap for ImportRecord unless the view takes it as it is.
    virtual void ImportRecordValues(const RecordFields& fields,
                                    std::span<const std::string_view> values);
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
    // The target fields of a record of `fieldCount` fields and the column each takes its value
    // from: of two columns assigned to one field the later name's, as a map of the columns by
    // name would give it.
    struct ColumnTargets {
        std::size_t fieldCount = 0;
        RecordFields fields;
        std::vector<std::size_t> columns; // one for each field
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
    std::vector<std::string_view> values_; // the record handed over, one for each field
};

} // namespace Import
