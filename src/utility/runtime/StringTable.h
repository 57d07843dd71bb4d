// The program's string table: the fixed user-facing texts of the desktop program, known by
// number so that code of any component can raise or show one (ThrowZqkExceptionFromResource,
// ShowMessageFromResource). Texts holding "%s" or "%i" are printf formats for their callers.
#pragma once

#include <string>

// Ids in use, named where the code refers to them.
namespace StringId {
inline constexpr int NoItemsInView = 61310;
inline constexpr int StatusPaneBlank = 61400;
inline constexpr int DeleteSelection = 61500;
inline constexpr int NameColumn = 61503;
inline constexpr int DescriptionColumn = 61504;
inline constexpr int OptionsCaption = 61601;
inline constexpr int InternalApplicationError = 61704;
inline constexpr int CommandFailed = 61705;
inline constexpr int LoadingEventsLog = 62052;
inline constexpr int DeletingLists = 62102;
inline constexpr int UndoingChanges = 62109;
inline constexpr int ApplyingChanges = 62110;
inline constexpr int FailedToInitialize = 62198;
inline constexpr int PathIsReadOnly = 62199;
inline constexpr int PathIsNotDirectory = 62200;
inline constexpr int FailedToCreateDataFolder = 62201;
inline constexpr int AnotherInstanceRunning = 62208;
inline constexpr int FailedToOpenLog = 62215;
inline constexpr int FailedToSetWorkingDirectory = 62227;
inline constexpr int FailedToEnumerateDialUp = 62500;
inline constexpr int FailedToCreateDialUp = 62501;
inline constexpr int FailedToEditDialUp = 62502;
inline constexpr int FailedToDeleteDialUp = 62505;
inline constexpr int DetailsButtonClosed = 62900; // the caption while the details are hidden
inline constexpr int DetailsButtonOpen = 62901;
} // namespace StringId

// The text of the id; empty when the table has none.
std::string LoadResourceString(int id);

// printf's "%s" of the id's text filled with `argument` (the only conversion those texts hold).
std::string FormatResourceString(int id, const std::string& argument);
