// The backup dialog's service as the program provides it: the archive builders over the
// process's engine and stores, with the configuration upgrade between a restore and the
// reopening of the stores.
#pragma once

#include "gui/services/ApplicationServices.h"

#include <memory>

class BackupRestoreService : public IBackupRestore {
public:
    explicit BackupRestoreService(std::shared_ptr<IConfigurationUpgrade> upgrade);

    bool Backup(const std::filesystem::path& archive, QWidget* owner) override;
    bool Restore(const std::filesystem::path& archive, QWidget* owner) override;

private:
    std::shared_ptr<IConfigurationUpgrade> upgrade_;
};
