// The per-user data folder that holds every file of the program.
#pragma once

#include <filesystem>

// $PURSUIVO_DATA_DIR when set, else $XDG_DATA_HOME/Quellan/Pursuivo/4 (XDG_DATA_HOME defaulting to
// ~/.local/share). The folder and its missing parents are created with mode 0700 on every call,
// so a folder removed while the program runs comes back; an existing folder that others may enter
// is narrowed to 0700 (the folder only, its parents are the user's own business). Throws CZqkException when no home
// folder is known or the folder cannot be created.
std::filesystem::path GetDataFolder();

// The same path without creating anything: for start-up, which tells a file in the folder's place
// from a folder it cannot create. Throws as GetDataFolder when no home folder is known.
std::filesystem::path GetDataFolderPath();
