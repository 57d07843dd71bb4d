/*
 * Runs UpgradeSchema on a worker thread while the calling thread keeps the wait box moving, then
 * closes the notes, shows them if there are any, and passes on the result.
 */
#include "upgrade/UpgradeWithGui.h"

#include "upgrade/MigrationNotes.h"
#include "utility/process/WaitProgress.h"
#include "utility/process/WaitableThread.h"
#include "utility/runtime/LastError.h"

#include <chrono>

namespace Upgrade {

namespace {

const char waitText[] = "Upgrading configuration... This may take several minutes (even couple "
                        "of hours with large configurations).";

} // namespace

bool UpgradeSchemaWithGui(QWidget* parent, const UpgradeEnvironment& environment,
                          const ShowNotesFile& showNotes)
{
    const std::filesystem::path notesFile = environment.dataFolder / "MigrationNotes.htm";
    MigrationNotesWriter notes(notesFile);
    CWaitProgress wait;
    wait.Begin(waitText, parent, 0, WaitBarEveryStep);
    bool completed = false;
    std::string failure;
    {
        // Only the worker writes the notes and the failure; this thread reads them after the join.
        WaitableThread worker([&] {
            completed = UpgradeSchema(environment, notes);
            // The last error belongs to the thread that set it, so its text is fetched here on the
            // worker and carried over in failure.
            if (!completed)
                failure = GetLastErrorMessage();
        });
        worker.Wait([&wait] { wait.Step(1, true); }, std::chrono::milliseconds(50));
    }
    notes.Close();
    if (notes.GetNoteCount() > 0 && showNotes)
        showNotes(notesFile);
    if (wait.IsActive())
        wait.End();
    // Set after the notes and the wait box are done with, so nothing they do can replace the text.
    if (!completed)
        SetLastErrorText(failure);
    return completed;
}

} // namespace Upgrade
