// The gzip'd tar side of the data archive, over libarchive.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class ExtractionFolder;

// Which entries below the folder to leave out: given the path relative to the folder.
using ArchiveEntryFilter = std::function<bool(const std::filesystem::path& relative)>;

// A file the archive carries that the folder does not hold: its path relative to the folder, and
// its bytes.
struct AddedArchiveFile {
    std::filesystem::path relative;
    std::string bytes;
};

// Writes the folder's tree, and then the added files, into the open file descriptor as a GNU tar
// stream compressed with gzip at level 1 (fast: most of a data folder is already compact). Names
// are stored as their bytes. Throws std::runtime_error.
void WriteTarGz(const std::filesystem::path& folder, int archiveFd,
                const ArchiveEntryFilter& leaveOut,
                const std::vector<AddedArchiveFile>& added = {});

// Unpacks a gzip'd tar (ustar, pax or GNU; a tar without compression too) through the extraction
// folder's checks, inflating on a second thread. Throws std::runtime_error, also for a truncated
// archive.
void ExtractTarGz(const std::filesystem::path& archive, ExtractionFolder& target);
