// The dial-up phone book of the connection options, which the dial-up helper keeps
// (DialUpHelper.h): "-list" names its entries, "-new", "-edit NAME" and "-delete NAME" change it.
// Each call blocks until the helper ends or its bound runs out, so the user interface calls them
// from a worker thread. A helper that fails throws the user-facing exception with the phone
// book's error text, the helper's code and its reason.
#pragma once

#include "engine/DialUpHelper.h"

#include <string>
#include <vector>

// Appends the entry names in the helper's order: one a line, empty lines skipped, a line's
// bytes kept as they are (CR LF ends taken too). Throws "Failed to enumerate the RAS
// connections : (<code>) <reason>".
void ListRasEntries(std::vector<std::string>& entries, const RasHelperLimits& limits = {});
// Throws "Failed to create a RAS connection : (<code>) <reason>".
void CreateRasPhonebookEntry(const RasHelperLimits& limits = {});
// Both throw "An error occurred while editing a RAS connection : (<code>) <reason>".
void EditRasPhonebookEntry(const std::string& entryName, const RasHelperLimits& limits = {});
void DeleteRasPhonebookEntry(const std::string& entryName, const RasHelperLimits& limits = {});
