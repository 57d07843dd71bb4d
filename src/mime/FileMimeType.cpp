/*
 * Translates between file names and MIME types through one constant table, read in both
 * directions. A name's extension is looked up by binary search, so a new row must go in at its
 * sorted place; a type is looked up by a scan from the top, so row order also decides which
 * extension wins.
 */
#include "mime/FileMimeType.h"

#include "utility/text/AsciiCase.h"

#include <algorithm>
#include <utility>

namespace {

// Sorted by extension (lower case) for a binary search.
constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
    {"7z", "application/x-7z-compressed"},
    {"avi", "video/x-msvideo"},
    {"bmp", "image/bmp"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"epub", "application/epub+zip"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ics", "text/calendar"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"json", "application/json"},
    {"m4a", "audio/mp4"},
    {"mov", "video/quicktime"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"odp", "application/vnd.oasis.opendocument.presentation"},
    {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
    {"odt", "application/vnd.oasis.opendocument.text"},
    {"ogg", "audio/ogg"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"txt", "text/plain"},
    {"vcf", "text/vcard"},
    {"wav", "audio/wav"},
    {"webp", "image/webp"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "application/xml"},
    {"zip", "application/zip"},
};

} // namespace

std::string MimeTypeForFileName(std::string_view fileName)
{
    std::size_t dot = fileName.rfind('.');
    std::size_t slash = fileName.find_last_of("/\\");
    // A dot before the last separator belongs to a folder: in "a.b/readme" the dot is at 1 and the
    // slash at 3, so there is no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return "application/octet-stream";
    std::string extension = ToLowerAscii(fileName.substr(dot + 1));
    // Finds the first row not less than the key, which may be a different extension: "jpe" lands
    // on "jpeg". Hence the equality test below, after the end check that guards the dereference.
    auto found = std::lower_bound(
        std::begin(kTypes), std::end(kTypes), extension,
        [](const auto& entry, const std::string& key) { return entry.first < key; });
    if (found != std::end(kTypes) && found->first == extension)
        return std::string(found->second);
    return "application/octet-stream";
}

std::string ExtensionForMimeType(std::string_view type)
{
    std::string lower = ToLowerAscii(type);
    // Rows are not ordered by type, so this scan is linear; "image/jpeg" gives "jpeg", which
    // stands before "jpg".
    for (const auto& [extension, known] : kTypes) {
        if (known == lower)
            return std::string(extension);
    }
    // Reached only without an exact match: "text/markdown" gives "txt", an empty type "bin".
    return lower.starts_with("text/") ? "txt" : "bin";
}
