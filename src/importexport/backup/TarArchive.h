// The gzip'd tar side of the data archive, over libarchive.
#pragma once

#include <filesystem>
#include <functional>

class ExtractionFolder;

// Which entries below the folder to leave out: given the path relative to the folder.
using ArchiveEntryFilter = std::function<bool(const std::filesystem::path& relative)>;

// Writes the folder's tree into the open file descriptor as a GNU tar stream compressed with
// gzip at level 1 (fast: most of a data folder is already compact). Names are stored as their
// bytes. Throws std::runtime_error.
void WriteTarGz(const std::filesystem::path& folder, int archiveFd,
                const ArchiveEntryFilter& leaveOut);

// Unpacks a gzip'd tar (ustar, pax or GNU; a tar without compression too) through the extraction
// folder's checks, inflating on a second thread. Throws std::runtime_error, also for a truncated
// archive.
void ExtractTarGz(const std::filesystem::path& archive, ExtractionFolder& target);
