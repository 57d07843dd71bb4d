/*
 * Splits and joins paths as plain text by searching for the last "/" or ".", so those results do
 * not depend on whether the path exists. Comparing paths and finding the program's or process's
 * folder ask the system instead, and a system error there comes back as false or an empty path.
 */
#include "utility/files/PathText.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

fs::path CombinePath(const fs::path& folder, const fs::path& name)
{
    const std::string& folderText = folder.native();
    if (folderText.empty())
        return name;
    if (folderText.back() == '/')
        return fs::path(folderText + name.native());
    return fs::path(folderText + "/" + name.native());
}

fs::path GetFileName(const fs::path& path)
{
    const std::string& text = path.native();
    auto slash = text.rfind('/');
    return slash == std::string::npos ? path : fs::path(text.substr(slash + 1));
}

fs::path GetFolderFromPath(const fs::path& path)
{
    const std::string& text = path.native();
    auto slash = text.rfind('/');
    if (slash == std::string::npos)
        return {};
    // For "/a" the text before the slash is empty, which would look like a bare name.
    if (slash == 0)
        return "/";
    return fs::path(text.substr(0, slash));
}

std::string GetFileExtension(const fs::path& path)
{
    const std::string& text = path.native();
    // Whichever of the two comes last decides: in "a.b/c" that is the "/", so the dot in the
    // folder name is not taken for an extension.
    auto stop = text.find_last_of("./");
    if (stop == std::string::npos || text[stop] == '/')
        return {};
    return text.substr(stop + 1);
}

fs::path RemoveFileExtension(const fs::path& path)
{
    const std::string& text = path.native();
    auto stop = text.find_last_of("./");
    if (stop == std::string::npos || text[stop] == '/')
        return path;
    return fs::path(text.substr(0, stop));
}

std::string MakeValidFileName(std::string_view text)
{
    std::string name(text);
    for (char& c : name) {
        if (c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
            c == '\0')
            c = '-';
    }
    // Only "." and ".." have a special meaning as path components; "..." is an ordinary name and
    // stays.
    bool onlyDots = !name.empty() && name.size() <= 2 &&
                    std::all_of(name.begin(), name.end(), [](char c) { return c == '.'; });
    if (onlyDots)
        std::replace(name.begin(), name.end(), '.', '-');
    return name;
}

bool IsSamePath(const fs::path& first, const fs::path& second)
{
    if (first.empty() || second.empty())
        return false;
    std::error_code error;
    // Needs the files to exist; otherwise the comparison falls through to the absolute texts,
    // where fs::absolute resets the error left here.
    if (fs::equivalent(first, second, error))
        return true;
    fs::path a = fs::absolute(first, error).lexically_normal();
    if (error)
        return false;
    fs::path b = fs::absolute(second, error).lexically_normal();
    if (error)
        return false;
    // "x/" and "x" name the same folder.
    if (!a.has_filename())
        a = a.parent_path();
    if (!b.has_filename())
        b = b.parent_path();
    return a == b;
}

fs::path GetModuleFolder()
{
    std::error_code error;
    // On Linux this link leads to the running program's file, whatever the current folder is.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : GetFolderFromPath(program);
}

fs::path GetCurrentFolder()
{
    std::error_code error;
    fs::path folder = fs::current_path(error);
    return error ? fs::path() : folder;
}

bool ChangeDirectory(const fs::path& folder)
{
    return ::chdir(folder.c_str()) == 0;
}
