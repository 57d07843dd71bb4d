// The data folder as one archive: a tar file compressed with gzip, and back. The functions keep
// the last-error convention: false means failure, with the reason as the calling thread's last
// error.
#pragma once

#include <filesystem>

class CDataArchive {
public:
    // Archives everything below the folder, dot files included, except the "Temp" and "Locks"
    // folders (scratch files and the locks of running processes) and the archive itself. The
    // archive is written under a temporary name beside its path and renamed when complete, so
    // an existing file at the path is replaced only by a whole archive.
    static bool CompressFolderRecursively(const std::filesystem::path& folder,
                                          const std::filesystem::path& archivePath);

    // Unpacks the archive into the folder, which is made when missing: a ".zip" archive (the
    // extension in any case) with the zip reader, anything else as a gzip'd tar. Every entry
    // passes ExtractionFolder's checks; a refused entry fails the whole run, leaving what was
    // unpacked so far for the caller to remove.
    static bool Uncompress(const std::filesystem::path& archivePath,
                           const std::filesystem::path& folder);

    // Whether an unpacked folder holds a data folder: "Zoba.cfg" and "LISTS.CST" at its top, in
    // any case. False with the reason as the last error.
    static bool HoldsDataFolder(const std::filesystem::path& folder);
};

// Whether a path relative to the data folder is one that archives leave out and restores keep:
// the top-level "Temp" and "Locks" folders.
bool IsKeptOutOfArchives(const std::filesystem::path& relative);
