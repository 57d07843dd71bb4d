// The process's engine as the backup and restore builders stop and start it.
#pragma once

#include "importexport/backup/DataArchiveBuilders.h"

class CMainLoop : public IMainLoop {
public:
    // Stops every engine thread with the progress window. A failure is shown in an error box
    // (its text, or the internal error when it has none) and gives false.
    bool Stop() override;
    bool Start() override;
    bool IsRunning() override;
};
