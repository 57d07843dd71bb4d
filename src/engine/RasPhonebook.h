// The dial-up phonebook of the connection options. This system keeps no phonebook of its own: the
// dial-up helper program (DialUpConnection.h) knows its connections, and the user enters the
// name of the one to dial. Listing finds no entries; creating, editing and deleting raise the
// user-facing exception saying so.
#pragma once

#include <string>
#include <vector>

// Appends nothing: there are no entries to list.
void ListRasEntries(std::vector<std::string>& entries);
void CreateRasPhonebookEntry();
void EditRasPhonebookEntry(const std::string& entryName);
void DeleteRasPhonebookEntry(const std::string& entryName);
