// "MigrationNotes.htm": what the user has to do by hand after an upgrade, as an HTML list.
#pragma once

#include "upgrade/UpgradeDriver.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace Upgrade {

// The note of a failure that ended the upgrade; the text is escaped.
std::string ErrorNote(const std::string& text);
std::string UnknownErrorNote();

// Writes the notes file: the head at Begin, one list item per note, the tail at End. The file is
// created anew (empty) at construction, so a run that needs nothing leaves an empty file.
class MigrationNotesWriter final : public ProgressHandler {
public:
    explicit MigrationNotesWriter(const std::filesystem::path& path);

    void Begin() override;
    void Step() override {}
    void End() override;
    void AddNote(const std::string& note) override;

    int GetNoteCount() const { return noteCount_; }
    // Flushes and closes; raises when the file could not be written.
    void Close();

private:
    void Write(const std::string& text);

    std::filesystem::path path_;
    std::ofstream file_;
    int noteCount_ = 0;
};

} // namespace Upgrade
