// The pieces of the composer's HTML body that judge one reference: what kind of file it names,
// whether a "file:" URL names a file of this computer, and whether a path stays inside a folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The MIME type of a picture by the path's extension (any case): gif, jpeg, jpg, png, bmp.
// Nothing for any other extension.
std::optional<std::string> PictureMimeTypeOf(const std::filesystem::path& path);

// The path ends in ".css" (any case).
bool IsStyleSheetFile(const std::filesystem::path& path);

// The path of a "file:" URL (scheme in any case) that names this computer ("file:/p",
// "file:///p", "file://localhost/p"), its %XX escapes decoded. Nothing for another text or
// another host.
std::optional<std::string> LocalPathOfFileUrl(std::string_view url);

// The path, once links, "." and ".." are resolved, lies below the folder (the current folder
// when it is empty). A path that cannot be resolved counts as outside.
bool IsPathInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);
