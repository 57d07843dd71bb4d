/*
 * Maps the name of each import format to a function that builds its source for a path. Format
 * detection goes through GetNames, creates a source per name and compares them, so the order of
 * creators_ decides ties.
 */
#include "importexport/SourceRegistry.h"

#include "importexport/ImportException.h"
#include "importexport/TextFileSources.h"

#include <fstream>

namespace Import {
namespace {

template <typename Format>
SourceRegistry::Creator CreatorOf()
{
    return [](const std::filesystem::path& path) { return std::make_unique<Format>(path); };
}

} // namespace

// DetectSource falls back to "CSV Text File (Excel)" by this exact text; if the name changes only
// here, Create throws for files without a candidate.
SourceRegistry::SourceRegistry()
    : creators_{{"CSV Text File (Excel)", CreatorOf<ExcelCsvFileSource>()},
                {"CSV Text File (Other)", CreatorOf<CsvFileSource>()},
                {"Tab-Delimited", CreatorOf<TabDelimitedFileSource>()}}
{
}

std::vector<std::string> SourceRegistry::GetNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : creators_)
        names.push_back(entry.first);
    return names;
}

std::unique_ptr<Source> SourceRegistry::Create(const std::string& name,
                                               const std::filesystem::path& path) const
{
    // An unknown name throws instead of giving a null pointer.
    const auto found = creators_.find(name);
    if (found == creators_.end())
        throw Exception("Unsupported import source.");
    return found->second(path);
}

// Returns the path unchanged, so the check can stand inside an expression that uses the path.
std::string CheckFile(const std::string& path)
{
    if (!std::filesystem::exists(path))
        throw Exception("No such file.");
    // A folder opens as a stream here but cannot be read.
    const std::ifstream file(path, std::ios::binary);
    if (std::filesystem::is_directory(path) || !file.is_open())
        throw Exception("Access denied trying to open file.");
    return path;
}

} // namespace Import
