// Deleting a folder that another thread or process may still hold a file of for a moment.
#pragma once

#include <chrono>
#include <filesystem>

// Tries to delete the folder with everything in it at once, then again every 100 ms until it
// is gone or `patience` has passed since the first try (the process's steady clock). On giving
// up, logs the warning "Leaving behind a temporary directory <folder>." and returns false.
bool DeleteFolderWithRetry(const std::filesystem::path& folder,
                           std::chrono::milliseconds patience);
