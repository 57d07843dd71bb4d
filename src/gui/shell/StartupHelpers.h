// The preconditions that start-up settles one by one before the main window opens. Failures are
// raised as CZqkException, which start-up shows in its "Startup error." box.
#pragma once

#include <functional>
#include <memory>
#include <string>

class IConfigurationUpgrade;
class QWidget;

// A step of the progress service shown while a long start-up step runs: the guard returned
// ends the step when it goes. An empty factory shows nothing.
using WaitStepGuard = std::shared_ptr<void>;
using WaitStepFactory = std::function<WaitStepGuard(QWidget* owner, const std::string& text)>;

// The data folder exists as a folder: a file in its place raises "... is not a directory ..." and
// a folder that cannot be created "Failed to create the data directory ...", both with the path.
void EnsureDataFolder();

// True when this process holds the single-instance lock, taking it when nobody holds it; the
// lock stays until the process ends.
bool IsFirstInstance();

// Execution/WasShutDown goes from 1 to 0 while the program runs; any other value stays.
void ClearShutDownFlag();

// The one-shot request of Execution/SpecialStartup, served with a progress step.
void OnSpecialStartup(const WaitStepFactory& beginWaitStep);

// Offers the import of an older version's data folder when the data folder has no configuration
// yet (an import whose data cannot be upgraded is not kept, and start-up goes on without it),
// then brings the stored data to the current schema; raises when that upgrade did not complete.
void ImportOlderDataAtStartup(IConfigurationUpgrade& upgrade, const WaitStepFactory& beginWaitStep);

// The antivirus conflict question and fix, when the conflicting product is recorded.
void CheckNortonConflict(QWidget* parent);
