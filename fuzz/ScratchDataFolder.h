// The fuzz targets' log lines and files go to a scratch data folder, never into the user's.
#pragma once

#include <cstdlib>
#include <string>

inline void UseScratchDataFolder(const std::string& target)
{
    if (std::getenv("PURSUIVO_DATA_DIR"))
        return;
    std::string folder = "/tmp/" + target + "-XXXXXX";
    if (mkdtemp(folder.data()))
        setenv("PURSUIVO_DATA_DIR", folder.c_str(), 1);
}
