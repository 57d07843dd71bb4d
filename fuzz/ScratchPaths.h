// The fuzz targets' scratch files and folders under /tmp, removed with what they hold when the
// process ends normally (a replay under ctest runs every time the tests run). Their log lines and
// files go to a scratch data folder, never into the user's.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace scratch {

inline std::vector<std::filesystem::path>& Made()
{
    struct Paths {
        std::vector<std::filesystem::path> list;
        ~Paths()
        {
            for (const std::filesystem::path& path : list) {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        }
    };
    static Paths paths;
    return paths.list;
}

inline std::filesystem::path Folder(const std::string& name)
{
    std::string folder = "/tmp/" + name + "-XXXXXX";
    if (!mkdtemp(folder.data()))
        std::abort();
    Made().push_back(folder);
    return folder;
}

inline std::filesystem::path File(const std::string& name)
{
    std::string file = "/tmp/" + name + "-XXXXXX";
    const int descriptor = mkstemp(file.data());
    if (descriptor < 0)
        std::abort();
    close(descriptor);
    Made().push_back(file);
    return file;
}

// Unless the caller named one.
inline void UseDataFolder(const std::string& target)
{
    if (!std::getenv("PURSUIVO_DATA_DIR"))
        setenv("PURSUIVO_DATA_DIR", Folder(target + "-data").c_str(), 1);
}

} // namespace scratch
