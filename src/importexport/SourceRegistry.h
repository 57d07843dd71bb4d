// The import formats by their display names, and the check of an import file's path.
#pragma once

#include "importexport/ImportSource.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Import {

class SourceRegistry {
public:
    using Creator = std::function<std::unique_ptr<Source>(const std::filesystem::path&)>;

    SourceRegistry();
    // In the registry's order, which is also the order detection prefers them in.
    std::vector<std::string> GetNames() const;
    // Throws Import::Exception "Unsupported import source." for an unknown name.
    std::unique_ptr<Source> Create(const std::string& name, const std::filesystem::path& path) const;

private:
    std::map<std::string, Creator> creators_;
};

// The path unchanged; throws Import::Exception "No such file." or "Access denied trying to open
// file.". An error of the file system's existence test itself passes through.
std::string CheckFile(const std::string& path);

} // namespace Import
