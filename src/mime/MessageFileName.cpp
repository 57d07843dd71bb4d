/*
 * Reduces a name found in a message to its last component, then joins it to a folder.
 */
#include "mime/MessageFileName.h"

#include "utility/files/PathText.h"

#include <system_error>

std::string SafeFileNameFromMessage(std::string_view name)
{
    // Both separators count on every platform: "..\a/b.txt" gives "b.txt".
    std::size_t separator = name.find_last_of("/\\");
    if (separator != std::string_view::npos)
        name.remove_prefix(separator + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    return MakeValidFileName(name);
}

std::filesystem::path SafePathInFolder(const std::filesystem::path& folder, std::string_view name)
{
    std::string fileName = SafeFileNameFromMessage(name);
    if (fileName.empty())
        return {};
    std::filesystem::path path = CombinePath(folder, fileName);
    std::error_code error;
    // symlink_status examines the link itself instead of following it; a path not yet existing
    // passes.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)))
        return {};
    return path;
}
