// The import of an older version's data folder and the upgrade of the stored data, as the
// shell's start-up and the restore reach them. Declared here, below both the upgrade component
// that provides it and the shell that uses it, so neither includes the other's headers.
#pragma once

#include <filesystem>

class QWidget;

class IConfigurationUpgrade {
public:
    virtual ~IConfigurationUpgrade() = default;
    // The first valid data folder of an older version beside the current one; empty when none.
    virtual std::filesystem::path FindOlderConfiguration() = 0;
    // Whether the folder holds the main configuration file and the lists of a data folder.
    virtual bool IsOlderConfigurationFolder(const std::filesystem::path& folder) = 0;
    // Yes/No question to the user; true on Yes.
    virtual bool AskImportOlderConfiguration(const std::filesystem::path& olderFolder,
                                             QWidget* owner) = 0;
    // Copies the older folder beside the data folder, which stays as it is; throws on failure.
    // An older folder holding a file the upgrade could not read is refused, naming the file,
    // before anything is copied. Runs on a worker thread.
    virtual void ImportOlderConfiguration(const std::filesystem::path& olderFolder) = 0;
    // Puts that copy in place of the data folder's contents and brings it to the current schema
    // as UpgradeSchemaWithGui does. The import is kept only when that completes; else the data
    // folder is put back as it was and false is returned, the reason as the last error.
    virtual bool TakeImportedConfiguration(QWidget* owner) = 0;
    // Whether the stored data has the current schema.
    virtual bool IsUpToDate() = 0;
    // Brings the stored data to the current schema with its own wait box and notes; true when
    // the data is current afterwards (no engine may run on a half-converted folder).
    virtual bool UpgradeSchemaWithGui(QWidget* owner) = 0;
};
