// The zip side of the data archive, read with minizip: archives made on Windows use "\" as a
// separator and may name files in the legacy code page.
#pragma once

#include <filesystem>

class ExtractionFolder;

// Unpacks every entry through the extraction folder's checks. Throws std::runtime_error for a
// damaged archive (a bad checksum included) or a refused entry.
void ExtractZip(const std::filesystem::path& archive, ExtractionFolder& target);
