// The program's temporary folder: "Temp" in the data folder, chosen on first use and kept until
// exit. When that cannot be created, "~ZRN" inside a folder private to the user below the system
// temporary folder ("pursuivo-<uid>", mode 0700, owned by the user; never the shared root).
#pragma once

#include <filesystem>

// The folder, made sure to exist on every call (recreated when something removed it). Throws
// CZqkException only when even the fallback cannot be made private to the user.
std::filesystem::path GetTempFolder();
