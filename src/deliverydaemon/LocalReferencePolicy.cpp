#include "deliverydaemon/LocalReferencePolicy.h"

#include "deliverydaemon/ComposerHtmlReferences.h"
#include "mime/PictureContent.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Links, "." and ".." resolved; empty when the path cannot be resolved.
fs::path ResolvedPath(const fs::path& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        return {};
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? fs::path() : resolved;
}

// Up to `limit` bytes from the start of the file; nothing when it cannot be opened or read.
std::optional<std::string> ReadFileHead(const fs::path& file, std::size_t limit)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string bytes(limit, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(limit));
    if (stream.bad())
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    return bytes;
}

LocalReferenceDecision Decision(LocalReferenceVerdict verdict, const fs::path& resolved,
                                std::string mimeType = {})
{
    return {verdict, resolved, std::move(mimeType)};
}

} // namespace

LocalReferencePolicy::LocalReferencePolicy(const fs::path& pageFolder,
                                           const std::vector<fs::path>& pickedFiles)
    : pageFolder_(ResolvedPath(pageFolder.empty() ? fs::path(".") : pageFolder))
{
    for (const fs::path& picked : pickedFiles) {
        if (fs::path resolved = ResolvedPath(picked); !resolved.empty())
            pickedFiles_.push_back(std::move(resolved));
    }
}

// Where the file lies is judged before anything is read: nothing outside the allowed places is
// ever opened, and a page learns nothing of what lies there.
LocalReferenceDecision LocalReferencePolicy::Judge(const fs::path& file,
                                                   LocalReferenceKind kind) const
{
    const fs::path resolved = ResolvedPath(file);
    if (resolved.empty() || !IsAllowedPlace(resolved))
        return Decision(LocalReferenceVerdict::OutsidePageFolder, resolved);
    std::error_code error;
    if (!fs::exists(resolved, error))
        return Decision(LocalReferenceVerdict::Unreadable, resolved);
    return kind == LocalReferenceKind::Picture ? JudgePicture(resolved)
                                               : JudgeStyleSheet(file, resolved);
}

LocalReferenceDecision LocalReferencePolicy::JudgePictureFile(const fs::path& file)
{
    const fs::path resolved = ResolvedPath(file);
    std::error_code error;
    if (resolved.empty() || !fs::exists(resolved, error))
        return Decision(LocalReferenceVerdict::Unreadable, resolved);
    return JudgePicture(resolved);
}

// Both paths are resolved already, so the test is by their names alone.
bool LocalReferencePolicy::IsAllowedPlace(const fs::path& resolved) const
{
    if (!pageFolder_.empty()) {
        const fs::path relative = resolved.lexically_relative(pageFolder_);
        if (!relative.empty() && relative != "." && *relative.begin() != "..")
            return true;
    }
    return std::find(pickedFiles_.begin(), pickedFiles_.end(), resolved) != pickedFiles_.end();
}

LocalReferenceDecision LocalReferencePolicy::JudgePicture(const fs::path& resolved)
{
    std::error_code error;
    if (!fs::is_regular_file(resolved, error))
        return Decision(LocalReferenceVerdict::NotAnImage, resolved);
    const std::uintmax_t size = fs::file_size(resolved, error);
    const std::optional<std::string> head = ReadFileHead(resolved, kPictureSniffSize);
    if (error || !head)
        return Decision(LocalReferenceVerdict::Unreadable, resolved);
    std::optional<std::string> type = PictureMimeTypeOfContent(*head, size > head->size());
    if (!type)
        return Decision(LocalReferenceVerdict::NotAnImage, resolved);
    return Decision(LocalReferenceVerdict::Embed, resolved, std::move(*type));
}

LocalReferenceDecision LocalReferencePolicy::JudgeStyleSheet(const fs::path& file,
                                                             const fs::path& resolved)
{
    if (!IsStyleSheetFile(file))
        return Decision(LocalReferenceVerdict::NotAStyleSheet, resolved);
    std::error_code error;
    if (!fs::is_regular_file(resolved, error))
        return Decision(LocalReferenceVerdict::NotText, resolved);
    const std::uintmax_t size = fs::file_size(resolved, error);
    if (error)
        return Decision(LocalReferenceVerdict::Unreadable, resolved);
    if (size > kMaxStyleSheetSize)
        return Decision(LocalReferenceVerdict::NotText, resolved);
    const std::optional<std::string> text = ReadFileHead(resolved, kMaxStyleSheetSize + 1);
    if (!text)
        return Decision(LocalReferenceVerdict::Unreadable, resolved);
    if (text->size() > kMaxStyleSheetSize || !IsTextContent(*text))
        return Decision(LocalReferenceVerdict::NotText, resolved);
    return Decision(LocalReferenceVerdict::Embed, resolved, "text/css");
}

std::string DescribeRefusal(LocalReferenceVerdict verdict, const fs::path& file,
                            LocalReferenceKind kind, const std::string& folderName)
{
    const std::string quoted = "\"" + file.string() + "\"";
    const std::string noun = kind == LocalReferenceKind::Picture ? "picture" : "style sheet";
    switch (verdict) {
    case LocalReferenceVerdict::Embed:
        return {};
    case LocalReferenceVerdict::OutsidePageFolder:
        return "The " + noun + " " + quoted + " lies outside " + folderName + ".";
    case LocalReferenceVerdict::NotAnImage:
        return quoted + " is not a picture file: its content is not an image.";
    case LocalReferenceVerdict::NotAStyleSheet:
        return quoted + " is not a style sheet (a \".css\" file).";
    case LocalReferenceVerdict::NotText:
        return quoted + " is not a style sheet: it is not a text file of at most 1 MB.";
    case LocalReferenceVerdict::Unreadable:
        break;
    }
    return quoted + " cannot be read.";
}
