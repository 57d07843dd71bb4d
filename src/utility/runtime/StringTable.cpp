/*
 * Looks up fixed texts by number in a table built at compile time. LoadResourceString finds an
 * entry by binary search and returns a copy of its text; FormatResourceString builds on it and
 * fills in one argument. The table is constant, so lookups share no changing state and need no
 * lock.
 */
#include "utility/runtime/StringTable.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

struct StringEntry {
    int id;
    std::string_view text;
};

// Sorted by id.
constexpr StringEntry kStrings[] = {
    {StringId::NoItemsInView,
     "There are no items in this view.\nClick New to create a new autoresponder or mailing list."},
    {StringId::StatusPaneBlank, " "},
    {StringId::DeleteSelection, "Delete the selection?"},
    {StringId::NameColumn, "Name"},
    {StringId::DescriptionColumn, "Description"},
    {StringId::OptionsCaption, "Options"},
    {StringId::InternalApplicationError, "Internal application error."},
    {StringId::CommandFailed, "Command failed."},
    {StringId::LoadingEventsLog, "Loading the events log"},
    {StringId::DeletingLists, "Deleting one or more autoresponders/mailing lists"},
    {StringId::UndoingChanges, "Undoing changes"},
    {StringId::ApplyingChanges, "Applying changes"},
    {StringId::FailedToInitialize, "The application failed to initialize properly: %s"},
    {StringId::PathIsReadOnly,
     "The path \"%s\" is readonly. \n\nThe application will now shut down."},
    {StringId::PathIsNotDirectory,
     "The path \"%s\" is not a directory. Please remove the file and restart the application. "
     "\n\nThe application will now shut down."},
    {StringId::FailedToCreateDataFolder,
     "Failed to create the data directory \"%s\". \n\nThe application will now shut down."},
    {StringId::AnotherInstanceRunning, "Another instance of this application is already running. "},
    {StringId::FailedToOpenLog, "Failed to open the log."},
    {StringId::FailedToSetWorkingDirectory, "Failed to set working directory."},
    {StringId::FailedToEnumerateDialUp, "Failed to enumerate the RAS connections : (%i) %s"},
    {StringId::FailedToCreateDialUp, "Failed to create a RAS connection : (%i) %s"},
    {StringId::FailedToEditDialUp, "An error occurred while editing a RAS connection : (%i) %s"},
    {StringId::FailedToDeleteDialUp, "An error occurred while editing a RAS connection : (%i) %s"},
    {StringId::DetailsButtonClosed, "&Details >>"},
    {StringId::DetailsButtonOpen, "<< &Details"},
};

// The binary search relies on this order, so an entry put in the wrong place stops the build. Two
// equal ids in a row would pass, and the search would then find the first of them.
static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const StringEntry& a, const StringEntry& b) {
                                 return a.id < b.id;
                             }));

} // namespace

std::string LoadResourceString(int id)
{
    auto found = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                  [](const StringEntry& entry, int key) { return entry.id < key; });
    // lower_bound gives the first entry whose id is not below the key, which need not be a match:
    // 61501 lands on 61503 and yields the empty text. The end test must come first, as a key above
    // the last id has no entry to read.
    if (found == std::end(kStrings) || found->id != id)
        return {};
    return std::string(found->text);
}

std::string FormatResourceString(int id, const std::string& argument)
{
    std::string text = LoadResourceString(id);
    // Only the first "%s" is replaced, and the argument is not searched again, so a percent sign
    // in a path stays as it is. An unknown id gives an empty text, which has no placeholder and is
    // returned empty.
    auto placeholder = text.find("%s");
    if (placeholder != std::string::npos)
        text.replace(placeholder, 2, argument);
    return text;
}
