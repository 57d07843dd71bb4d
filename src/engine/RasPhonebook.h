// The dial-up phone book of the connection options, which the dial-up helper keeps
// (DialUpHelper.h): "-list" names its entries, "-new", "-edit NAME" and "-delete NAME" change it.
// Each call blocks until the helper ends or its bound runs out, so the user interface calls them
// from a worker thread. A helper that fails throws the user-facing exception with the phone
// book's error text, the helper's code and its reason.
#pragma once

#include "engine/DialUpHelper.h"

#include <cstddef>
#include <string>
#include <vector>

// What "-list" may give: a name longer than this (in bytes) is left out, as is one that is not
// UTF-8 or holds a control character; past so many names, or past what a helper's output keeps
// (kMaxCapturedOutput), the rest is left out.
inline constexpr std::size_t kLongestRasEntryName = 256;
inline constexpr std::size_t kMostRasEntries = 2000;

// What the list left out.
struct RasEntriesLeftOut {
    std::size_t unreadable = 0; // names not shown: too long, not UTF-8, or control characters
    bool tooMany = false;       // names past kMostRasEntries
    bool outputCut = false;     // the helper wrote more than is read
};

// Appends the entry names in the helper's order: one a line, empty lines skipped, CR LF ends
// taken too; what is left out is counted. Throws "Failed to enumerate the RAS connections :
// (<code>) <reason>".
RasEntriesLeftOut ListRasEntries(std::vector<std::string>& entries,
                                 const RasHelperLimits& limits = {});
// What was left out, in words that name the bound; empty when nothing was.
std::string DescribeLeftOut(const RasEntriesLeftOut& leftOut);
// Throws "Failed to create a RAS connection : (<code>) <reason>".
void CreateRasPhonebookEntry(const RasHelperLimits& limits = {});
// Both throw "An error occurred while editing a RAS connection : (<code>) <reason>".
void EditRasPhonebookEntry(const std::string& entryName, const RasHelperLimits& limits = {});
void DeleteRasPhonebookEntry(const std::string& entryName, const RasHelperLimits& limits = {});
