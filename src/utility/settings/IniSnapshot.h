// CIniSnapshot: a parsed INI file held in memory for readers on hot paths (a value read for every
// log line or every message sent). The file is loaded again at the first read after any INI write
// of this process (so a value the program itself writes is seen at once), when the path changes,
// and otherwise at most once a second (a change by another process or by hand). Between loads a
// read touches no file at all. Thread-safe.
#pragma once

#include "utility/settings/IniDocument.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class CIniSnapshot {
public:
    static constexpr std::chrono::seconds kRecheckInterval{1};

    // The file as last loaded, loaded again when the rule above asks for it; an empty document
    // when the file does not exist.
    std::shared_ptr<const IniDocument> Get(const std::filesystem::path& path);
    // The same for the file of that name in the folder: read for every log line, so the path is
    // joined again only when the folder or the name changes.
    std::shared_ptr<const IniDocument> GetInFolder(const std::filesystem::path& folder,
                                                   std::string_view name);

private:
    std::shared_ptr<const IniDocument> GetLocked(const std::filesystem::path& path);

    std::mutex mutex_; // guards the members below
    std::filesystem::path folder_; // of the last GetInFolder, with its name and their join
    std::string name_;
    std::filesystem::path joined_;
    std::filesystem::path path_;
    std::uint64_t writeCount_ = 0;
    std::chrono::steady_clock::time_point loadedAt_;
    std::shared_ptr<const IniDocument> document_;
};
