#include "utility/files/FolderCopy.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

bool IsFileReadable(const fs::path& path)
{
    std::error_code error;
    // An input stream opens a folder on Linux; a folder is still nothing to read from.
    if (fs::is_directory(path, error))
        return false;
    std::ifstream stream(path, std::ios::in | std::ios::binary);
    return stream.is_open() && stream.good();
}

fs::path MakeRelativePath(const fs::path& base, const fs::path& path)
{
    fs::path absoluteBase = base.empty() ? base : fs::absolute(base);
    fs::path absolutePath = path.empty() ? path : fs::absolute(path);

    auto baseIt = absoluteBase.begin();
    auto pathIt = absolutePath.begin();
    while (baseIt != absoluteBase.end() && pathIt != absolutePath.end() &&
           baseIt->native() == pathIt->native()) {
        ++baseIt;
        ++pathIt;
    }

    fs::path relative;
    for (; pathIt != absolutePath.end(); ++pathIt)
        relative /= *pathIt;
    return relative;
}

namespace {

// Copying a folder into itself would remove each source file before copying it, or recurse
// without end; both are refused.
void RefuseCopyIntoItself(const fs::path& source, const fs::path& destination)
{
    fs::path canonicalSource = fs::weakly_canonical(source);
    fs::path canonicalDestination = fs::weakly_canonical(destination);
    auto sourceEnd = std::mismatch(canonicalSource.begin(), canonicalSource.end(),
                                   canonicalDestination.begin(), canonicalDestination.end())
                         .first;
    bool sourceIsPrefix = sourceEnd == canonicalSource.end() ||
                          (std::next(sourceEnd) == canonicalSource.end() && sourceEnd->empty());
    if (sourceIsPrefix)
        throw fs::filesystem_error("cannot copy a folder into itself", source, destination,
                                   std::make_error_code(std::errc::invalid_argument));
}

} // namespace

void CopyFolderRecursively(const fs::path& source, const fs::path& destination)
{
    RefuseCopyIntoItself(source, destination);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
        fs::path target = destination / MakeRelativePath(source, entry.path());
        fs::file_status status = entry.symlink_status();
        if (fs::is_regular_file(status)) {
            // Removed first so that a read-only or differently typed target does not block.
            if (fs::exists(fs::symlink_status(target)))
                fs::remove(target);
            fs::copy_file(entry.path(), target);
        } else if (fs::is_directory(status)) {
            fs::create_directory(target);
        }
    }
}
