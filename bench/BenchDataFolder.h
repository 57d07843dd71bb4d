// A data folder of the benchmark's own, made under the temporary folder and named to the program
// through PURSUIVO_DATA_DIR, so that a benchmark never touches the user's settings, log or lists.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchdata {

// False when the folder cannot be made.
inline bool UseOwnDataFolder()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "pursuivo-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return false;
    setenv("PURSUIVO_DATA_DIR", pattern.c_str(), 1);
    return true;
}

} // namespace benchdata
