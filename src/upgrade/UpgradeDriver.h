// Brings a data folder written by an earlier release to the current schema: the databases with
// their own versions first, then one conversion step per stored schema number, each storing the
// next number when done, then every list's tables opened once so they gain the current layout.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Upgrade {

constexpr int currentSchema = 12;

// Where the driver and its steps report. Notes are HTML fragments for the user.
class ProgressHandler {
public:
    virtual void Begin() = 0;
    virtual void Step() = 0;
    virtual void End() = 0;
    virtual void AddNote(const std::string& note) = 0;

protected:
    ~ProgressHandler() = default;
};

using UpgradeStep = std::function<void(ProgressHandler&)>;

// What the driver works on. The application wires the real stores; steps join as they are built.
struct UpgradeEnvironment {
    std::filesystem::path dataFolder;
    std::function<void()> checkSources;                // raises naming damaged files; may be empty
    std::function<int()> readSchema;                   // the stored number; 0 when absent
    std::function<bool()> databasesCurrent;            // jobs and incoming-account databases
    std::function<void()> upgradeDatabases;            // their migrations, then the stores reopened
    std::vector<UpgradeStep> steps;                    // steps[n] takes schema n to n + 1
    std::function<void(ProgressHandler&)> perListPass; // every list's tables opened once
};

bool IsUpToDate(const UpgradeEnvironment& environment);

// Runs what is needed. A later schema raises before anything is touched; any other failure
// becomes an error note and the thread's last error, the stored number then names the failed
// step and a rerun resumes there. The sources are checked first: a damaged file ends the run
// before the data folder is archived or changed.
// True when the data is at the current schema afterwards: only then may the engine start.
bool UpgradeSchema(const UpgradeEnvironment& environment, ProgressHandler& progress);

// The folder the data folder is copied to before the first step from `schema`.
std::filesystem::path ArchiveFolderFor(const std::filesystem::path& dataFolder, int schema);

} // namespace Upgrade
