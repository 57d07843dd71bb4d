#include "importexport/SourceDetection.h"

#include "importexport/SourceRegistry.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

namespace Import {
namespace {

constexpr int kRecordsLookedAt = 10;

// A format whose parser refuses one of the first records is not the file's format: a name with a
// backslash, which the "Other" CSV parser reads as an escape, leaves the spreadsheet formats to
// read the file (the program's own export among them). The source is left at its start.
bool ReadsWithoutError(Source& source)
{
    try {
        for (int i = 0; i <= kRecordsLookedAt && ReadNextReadable(source); ++i) {
        }
    } catch (const std::exception&) {
        return false;
    }
    source.Rewind();
    return true;
}

std::vector<std::string> FindCandidateSources(const SourceRegistry& registry,
                                              const std::string& path)
{
    std::vector<std::string> candidates;
    for (const auto& name : registry.GetNames()) {
        const auto source = registry.Create(name, path);
        if (ReadsWithoutError(*source) && HasEmailColumn(*source))
            candidates.push_back(name);
    }
    return candidates;
}

std::optional<std::string> ChooseBestSource(const SourceRegistry& registry,
                                            const std::vector<std::string>& candidates,
                                            const std::string& path)
{
    std::optional<std::string> best;
    std::size_t bestScore = 0;
    for (const auto& name : candidates) {
        const std::size_t score = MinFieldCount(*registry.Create(name, path));
        if (!best || score > bestScore) {
            best = name;
            bestScore = score;
        }
    }
    return best;
}

} // namespace

bool LooksLikeEmail(const std::string& text)
{
    static const boost::regex pattern("^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,4}$",
                                      boost::regex::perl | boost::regex::icase);
    return boost::regex_match(text, pattern);
}

std::set<std::size_t> FindEmailColumns(const Fields& fields)
{
    std::set<std::size_t> columns;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (LooksLikeEmail(fields[i]))
            columns.insert(i);
    }
    return columns;
}

bool HasEmailColumn(Source& source)
{
    if (!ReadNextReadable(source))
        return false;
    auto columns = FindEmailColumns(source.GetFields());
    // The first record may be a line of column names: the second one starts the set afresh.
    for (int i = 0; i < kRecordsLookedAt && ReadNextReadable(source); ++i) {
        const auto found = FindEmailColumns(source.GetFields());
        if (i == 0) {
            columns = found;
        } else {
            std::set<std::size_t> common;
            std::set_intersection(columns.begin(), columns.end(), found.begin(), found.end(),
                                  std::inserter(common, common.end()));
            columns = std::move(common);
        }
        if (columns.empty())
            return false;
    }
    return !columns.empty();
}

std::size_t MinFieldCount(Source& source)
{
    source.Rewind();
    std::optional<std::size_t> fewest;
    for (int i = 0; i < kRecordsLookedAt && ReadNextReadable(source); ++i)
        fewest = std::min(fewest.value_or(SIZE_MAX), source.GetFields().size());
    return fewest.value_or(0);
}

std::unique_ptr<Source> DetectSource(const std::string& path)
{
    const SourceRegistry registry;
    const auto best = ChooseBestSource(registry, FindCandidateSources(registry, path), path);
    return registry.Create(best.value_or("CSV Text File (Excel)"), path);
}

bool FirstRecordIsHeader(const std::string& path)
{
    const auto source = DetectSource(path);
    return ReadNextReadable(*source) && FindEmailColumns(source->GetFields()).empty();
}

} // namespace Import
