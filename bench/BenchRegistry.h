// The engine registry of a bench: its data folder is the bench's scratch folder.
#pragma once

#include "engine/EngineRegistry.h"

#include <filesystem>
#include <utility>

class BenchRegistry : public EngineRegistry {
public:
    explicit BenchRegistry(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path GetDataFolder() override { return folder_; }

private:
    std::filesystem::path folder_;
};
