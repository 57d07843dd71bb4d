// Removes the temporary folders of one operation when the operation ends, normally or by an
// exception. Failures to remove are written to the debug trace only.
#pragma once

#include <filesystem>
#include <vector>

class CTempFoldersGuard {
public:
    CTempFoldersGuard() = default;
    // Removes every added folder with its content, in the order added. Never throws and leaves
    // the last error as it was.
    ~CTempFoldersGuard();
    CTempFoldersGuard(const CTempFoldersGuard&) = delete;
    CTempFoldersGuard& operator=(const CTempFoldersGuard&) = delete;

    void Add(const std::filesystem::path& folder);

private:
    void Remove(const std::filesystem::path& folder) const;
    std::vector<std::filesystem::path> folders_;
};
