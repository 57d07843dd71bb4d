// The upgrade as the application runs it: on a worker thread under the wait box, with its notes
// written to "MigrationNotes.htm" in the data folder and shown afterwards when there are any.
#pragma once

#include "upgrade/UpgradeDriver.h"

#include <filesystem>
#include <functional>

class QWidget;

namespace Upgrade {

using ShowNotesFile = std::function<void(const std::filesystem::path& notesFile)>;

// The notes file is created anew on every call, so a run that needs nothing leaves it empty.
// A later schema raises WaitableThread::Exception with its text; any other failure is a note, and
// its text the calling thread's last error.
// True when the data is at the current schema afterwards: only then may the engine start.
bool UpgradeSchemaWithGui(QWidget* parent, const UpgradeEnvironment& environment,
                          const ShowNotesFile& showNotes);

} // namespace Upgrade
