// What the program stores, read straight from the files of its data folder, to compare before and
// after a window is confirmed.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace roundtrip {

// Every stored value by its place: "incoming.db3 accounts#1 port", "Zoba.cfg [Service] Period",
// "LISTS.CST #0 column 35", …
using StoredValues = std::map<std::string, std::string>;

// Reads a file of the data folder into the values under its place (its relative path); false
// when the file is not of its kind.
using FileReader = std::function<bool(const std::filesystem::path& file, const std::string& place,
                                      StoredValues& values)>;

// The data folder's SQLite files row by row and its settings files key by key; a file that
// `reader` does not take counts as a whole (size and digest). Logs, locks and SQLite's journals
// are left out.
StoredValues ReadDataFolder(const std::filesystem::path& folder, const FileReader& reader = {});

// The places whose value differs, was added or was removed.
std::set<std::string> ChangedPlaces(const StoredValues& before, const StoredValues& after);

} // namespace roundtrip
