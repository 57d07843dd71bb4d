// A registry of its own on a given data folder, for tests that must not share the process's
// registry and its data folder.
#pragma once

#include "engine/EngineRegistry.h"

#include <filesystem>
#include <utility>

class FolderRegistry : public EngineRegistry {
public:
    explicit FolderRegistry(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path GetDataFolder() override
    {
        std::filesystem::create_directories(folder_);
        return folder_;
    }

private:
    std::filesystem::path folder_;
};
