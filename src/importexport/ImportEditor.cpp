/*
 * Reads rows from a source, maps their columns to target fields and reports the result to views.
 * Refresh shows the columns with a sample row, while Import and ImportTo run through the whole
 * source. Both paths read through ReadNextNonBlank, which trims fields and skips blank and broken
 * rows. The mapping is keyed by column name, so the names made for display and those made for the
 * run must agree. Refresh, ProposeMapping and ImportAll each rewind the source first and do not
 * depend on where an earlier read stopped.
 */
#include "importexport/ImportEditor.h"

#include "importexport/ColumnGuess.h"

#include "utility/text/TrimText.h"

#include <boost/format.hpp>

#include <algorithm>

namespace Import {

namespace {

void TrimInPlace(std::string& text)
{
    const std::string_view trimmed = TrimWhiteSpace(text);
    if (trimmed.size() == text.size())
        return;
    // The offset is taken before the text changes, and the tail goes first so that it stays right.
    // For "  ab " the start is 2: erasing from 4 leaves "  ab", and erasing the first 2 leaves
    // "ab".
    const auto start = static_cast<std::size_t>(trimmed.data() - text.data());
    text.erase(start + trimmed.size());
    text.erase(0, start);
}

} // namespace

std::string_view RecordView::Find(std::string_view field) const
{
    for (std::size_t index = 0; index < fields->size(); ++index) {
        if ((*fields)[index] == field)
            return values[index];
    }
    // A missing field looks the same as one with an empty value.
    return {};
}

ColumnMapRecord::ColumnMapRecord(const ColumnMap& record)
{
    for (const auto& [field, value] : record) {
        fields_.push_back(field);
        values_.push_back(value);
    }
}

// The default for views that take a map: it rebuilds one for each record and passes it to
// ImportRecord.
void ImportEditorView::ImportRecordValues(const RecordFields& fields,
                                          std::span<const std::string_view> values)
{
    ColumnMap record;
    for (std::size_t index = 0; index < fields->size(); ++index)
        record.emplace((*fields)[index], values[index]);
    ImportRecord(record);
}

ImportEditor::ImportEditor(Source& source)
{
    SetSource(source);
}

void ImportEditor::AttachView(ImportEditorView& view)
{
    // The pointer is borrowed, so a view must be detached before it is destroyed. Import and
    // Refresh walk this list, so views must not be attached or detached from their callbacks.
    views_.push_back(&view);
}

void ImportEditor::DetachView(ImportEditorView& view)
{
    std::erase(views_, &view);
}

void ImportEditor::SetSource(Source& source)
{
    source_ = &source;
    firstRowIsHeader_ = true;
    mapping_.clear();
}

void ImportEditor::SetFirstRowIsHeader(bool firstRowIsHeader)
{
    // With a header the keys are the file's own names, without one they are "Column #1" and so on,
    // so a mapping does not survive the switch. Setting the same value again keeps it.
    if (firstRowIsHeader != firstRowIsHeader_)
        mapping_.clear();
    firstRowIsHeader_ = firstRowIsHeader;
}

void ImportEditor::SetMapping(const std::string& column, const std::string& target)
{
    mapping_[column] = target;
}

void ImportEditor::RemoveMapping(const std::string& column)
{
    mapping_.erase(column);
}

void ImportEditor::LoadMapping(const std::string& key, MappingRepository& repository)
{
    mapping_ = repository.Load(key);
}

void ImportEditor::SaveMapping(const std::string& key, MappingRepository& repository)
{
    repository.Save(key, mapping_);
}

void ImportEditor::ProposeMapping(const std::vector<std::string>& targetFields)
{
    // A mapping already chosen or loaded is kept, and without a header there are no names to guess
    // from.
    if (!mapping_.empty() || !firstRowIsHeader_)
        return;
    source_->Rewind();
    mapping_ = GuessColumnMapping(MakeColumnNames(GetTrimmedFields()), targetFields);
}

int ImportEditor::GetRecordCount()
{
    const int count = source_->GetRecordCount() - (firstRowIsHeader_ ? 1 : 0);
    // An empty source with a header expected would otherwise give -1.
    return std::max(count, 0);
}

// Fills the caller's buffer with the next row that has some text after trimming; false at the end
// of the source. A broken row is reported to the run's views and reading goes on with the next
// one.
bool ImportEditor::ReadNextNonBlank(Fields& trimmed)
{
    for (;;) {
        try {
            if (!source_->ReadNext())
                return false;
        } catch (const BrokenRecord& broken) {
            for (auto* view : runTargets_)
                view->RefuseRecord(broken.what());
            continue;
        }
        source_->TakeFields(trimmed);
        for (auto& field : trimmed)
            TrimInPlace(field);
        if (std::any_of(trimmed.begin(), trimmed.end(), [](const auto& f) { return !f.empty(); }))
            return true;
    }
}

Fields ImportEditor::GetTrimmedFields()
{
    Fields trimmed;
    return ReadNextNonBlank(trimmed) ? trimmed : Fields{};
}

// Numbers the names that occur more than once, since the mapping could not tell them apart: Name,
// Email, Name becomes Name(1), Email, Name(2).
std::vector<std::string> ImportEditor::MakeColumnNames(const std::vector<std::string>& names)
{
    std::map<std::string, int> occurrences;
    for (const auto& name : names)
        ++occurrences[name];
    std::map<std::string, int> seen;
    std::vector<std::string> unique;
    for (const auto& name : names) {
        if (occurrences[name] > 1)
            unique.push_back((boost::format("%1%(%2%)") % name % ++seen[name]).str());
        else
            unique.push_back(name);
    }
    return unique;
}

ColumnMap ImportEditor::BuildColumns(const std::vector<std::string>& names, const Fields& fields)
{
    ColumnMap columns;
    // Runs to the longer of the two lists. Two names and three fields give the third value the
    // name "Column #3"; a name without a field gets an empty value.
    for (std::size_t i = 0; i < std::max(names.size(), fields.size()); ++i) {
        const std::string name =
            i < names.size() ? names[i] : (boost::format("Column #%1%") % (i + 1)).str();
        columns[name] = i < fields.size() ? fields[i] : std::string();
    }
    return columns;
}

void ImportEditor::Refresh()
{
    source_->Rewind();
    std::vector<std::string> names;
    // The header has to be read first, so that the sample is the first row of data.
    if (firstRowIsHeader_)
        names = GetTrimmedFields();
    const Fields sample = GetTrimmedFields();
    const ColumnMap columns = BuildColumns(MakeColumnNames(names), sample);
    for (auto* view : views_)
        view->ShowColumns(columns, mapping_, firstRowIsHeader_);
}

// Most files give every record the same number of fields, so the plan is made once a run.
const ImportEditor::ColumnTargets& ImportEditor::TargetsFor(const std::vector<std::string>& names,
                                                           std::size_t fieldCount)
{
    // Only the field count is compared. The names stay the same within a run, and ImportAll drops
    // the plan at its start so that a changed mapping takes effect.
    if (targets_ && targets_->fieldCount == fieldCount)
        return *targets_;
    std::vector<std::pair<std::string, std::size_t>> named;
    // These names must be formed as in BuildColumns, because the mapping made from the displayed
    // columns is looked up by them.
    for (std::size_t i = 0; i < std::max(names.size(), fieldCount); ++i)
        named.emplace_back(i < names.size() ? names[i]
                                             : (boost::format("Column #%1%") % (i + 1)).str(),
                           i);
    std::stable_sort(named.begin(), named.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    // Each mapped column's target in the order of the names, then by target: the last of a
    // target's columns is the one whose value the record takes.
    std::vector<std::pair<const std::string*, std::size_t>> mapped;
    for (const auto& [name, column] : named) {
        const auto target = mapping_.find(name);
        if (target != mapping_.end())
            mapped.emplace_back(&target->second, column);
    }
    // Being stable, this keeps the name order within a target. If "Mail" in column 0 and "Alt" in
    // column 3 both map to Email, the order is Alt, Mail, and the loop below keeps column 0.
    std::stable_sort(mapped.begin(), mapped.end(),
                     [](const auto& left, const auto& right) { return *left.first < *right.first; });
    // Shared, so a view can hold on to the list after the plan is replaced. Records under one plan
    // pass the same pointer, by which ImportBatch recognises a repeated list.
    auto fields = std::make_shared<std::vector<std::string>>();
    ColumnTargets targets{fieldCount, nullptr, {}};
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        if (i + 1 < mapped.size() && *mapped[i + 1].first == *mapped[i].first)
            continue;
        fields->push_back(*mapped[i].first);
        targets.columns.push_back(mapped[i].second);
    }
    targets.fields = std::move(fields);
    return targets_.emplace(std::move(targets));
}

// A column the record has no field for gives an empty value.
void ImportEditor::ImportCurrentRecord(const std::vector<std::string>& names, Fields& trimmed)
{
    const ColumnTargets& targets = TargetsFor(names, trimmed.size());
    // The values are views into the row buffer, which the next read overwrites, so a receiver must
    // copy what it keeps.
    values_.resize(targets.columns.size());
    for (std::size_t i = 0; i < targets.columns.size(); ++i) {
        const std::size_t column = targets.columns[i];
        values_[i] = column < trimmed.size() ? std::string_view(trimmed[column]) : std::string_view();
    }
    for (auto* view : runTargets_)
        view->ImportRecordValues(targets.fields, values_);
}

void ImportEditor::ImportAll()
{
    targets_.reset();
    source_->Rewind();
    Fields trimmed;
    if (!ReadNextNonBlank(trimmed))
        return;
    std::vector<std::string> names;
    // Without a header the row just read is already data and is imported from the same buffer. The
    // names then stay empty, and the columns go by their numbers.
    if (firstRowIsHeader_)
        names = MakeColumnNames(trimmed);
    else
        ImportCurrentRecord(names, trimmed);
    while (ReadNextNonBlank(trimmed))
        ImportCurrentRecord(names, trimmed);
}

void ImportEditor::Import()
{
    RunImport(views_);
}

void ImportEditor::ImportTo(ImportEditorView& view)
{
    RunImport({&view});
}

// Broken records are reported to the run's views only; outside a run (Refresh) they are passed
// over silently.
void ImportEditor::RunImport(const std::vector<ImportEditorView*>& targets)
{
    const int count = GetRecordCount();
    for (auto* view : targets)
        view->BeginImport(count);
    // Set only for the reading itself, after the count is taken, and cleared on both ways out, so
    // a later Refresh reports no refusals to these views.
    runTargets_ = targets;
    try {
        ImportAll();
    } catch (...) {
        // Also reached when a view's own callback throws, which is how BackgroundImport cancels.
        // The views get their EndImport before the exception goes on to the caller.
        runTargets_.clear();
        for (auto* view : targets)
            view->EndImport();
        throw;
    }
    runTargets_.clear();
    for (auto* view : targets)
        view->EndImport();
}

} // namespace Import
