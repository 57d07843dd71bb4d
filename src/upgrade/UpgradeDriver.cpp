/*
 * Drives an upgrade from the stored schema number to currentSchema. UpgradeSchema refuses newer
 * data, returns early when nothing is due, and otherwise checks the sources, archives the data
 * folder, migrates the databases, runs the steps and finishes with the per-list pass. The stored
 * number is the only link between steps: RunSteps reads it again after each one to choose the
 * next. Failures inside the run end as a note and the last error text, not as an exception.
 */
#include "upgrade/UpgradeDriver.h"
#include "utility/html/HtmlEscape.h"

#include "upgrade/MigrationNotes.h"
#include "utility/files/FolderCopy.h"
#include "utility/runtime/LastError.h"
#include "utility/runtime/ZqkException.h"

#include <stdexcept>

namespace Upgrade {

namespace {

const char laterVersionText[] = "Configuration created using a later version of this software. "
                                "Please update the program to the latest version.";

// No step may destroy the only copy of the data: the folder is copied beside itself once per
// starting number, and a rerun from the same number keeps the first copy.
void ArchiveDataFolder(const UpgradeEnvironment& environment, int schema, ProgressHandler& progress)
{
    std::filesystem::path archive = ArchiveFolderFor(environment.dataFolder, schema);
    if (!std::filesystem::exists(archive)) {
        // The copy grows under a temporary name and gets its final one only when complete, so an
        // existing archive folder means a finished copy. A partial folder left by an interrupted
        // run is deleted and begun again.
        std::filesystem::path partial = archive;
        partial += ".partial";
        std::filesystem::remove_all(partial);
        std::filesystem::create_directories(partial);
        CopyFolderRecursively(environment.dataFolder, partial);
        std::filesystem::rename(partial, archive);
    }
    progress.AddNote("Your data as it was before the upgrade is kept in the folder \"" +
                     EscapeHtml(archive.string()) + "\".");
}

void RunSteps(const UpgradeEnvironment& environment, ProgressHandler& progress)
{
    int schema = environment.readSchema();
    while (schema < currentSchema) {
        // Checked before the call: the number must index the vector, and an empty std::function in
        // that slot would throw bad_function_call without naming the schema.
        if (schema < 0 || static_cast<std::size_t>(schema) >= environment.steps.size() ||
            !environment.steps[schema])
            throw std::runtime_error("No upgrade step for schema " + std::to_string(schema) + ".");
        environment.steps[schema](progress);
        int next = environment.readSchema();
        // A step that returns without storing a higher number would otherwise be run again
        // forever. After step 0 has stored 1, next is 1 and the loop goes on with steps[1].
        if (next <= schema)
            throw std::runtime_error("The upgrade step for schema " + std::to_string(schema) +
                                     " did not complete.");
        schema = next;
    }
}

} // namespace

std::filesystem::path ArchiveFolderFor(const std::filesystem::path& dataFolder, int schema)
{
    std::filesystem::path folder = dataFolder;
    // A path with a trailing separator has no file name, and appending to it would put the archive
    // inside the data folder. With schema 0, both /data and /data/ give "/data before upgrade from
    // schema 0".
    if (!folder.has_filename())
        folder = folder.parent_path();
    folder += " before upgrade from schema " + std::to_string(schema);
    return folder;
}

bool IsUpToDate(const UpgradeEnvironment& environment)
{
    return environment.databasesCurrent() && environment.readSchema() == currentSchema;
}

bool UpgradeSchema(const UpgradeEnvironment& environment, ProgressHandler& progress)
{
    // Stands outside the try block, so this exception reaches the caller instead of becoming a
    // note, and Begin has not been called yet.
    if (environment.readSchema() > currentSchema)
        ThrowZqkException(laterVersionText, 0);
    if (IsUpToDate(environment))
        return true;
    progress.Begin();
    bool completed = false;
    try {
        // A damaged source ends the run here, before the archive or any step writes a byte.
        if (environment.checkSources)
            environment.checkSources();
        // The databases' own migrations change the data too: the copy is taken before them.
        if (int schema = environment.readSchema(); schema < currentSchema)
            ArchiveDataFolder(environment, schema, progress);
        environment.upgradeDatabases();
        RunSteps(environment, progress);
        environment.perListPass(progress);
        // Reached only when the per-list pass has returned too; a throw anywhere above leaves the
        // result false.
        completed = true;
    } catch (const CZqkException& error) {
        progress.AddNote(ErrorNote(error.GetErrorMessage()));
        SetLastErrorText(error.GetErrorMessage());
    } catch (const std::exception& error) {
        progress.AddNote(ErrorNote(error.what()));
        SetLastErrorText(error.what());
    } catch (...) {
        progress.AddNote(UnknownErrorNote());
        SetLastErrorText("The upgrade stopped at an error of no known kind.");
    }
    progress.End();
    return completed;
}

} // namespace Upgrade
