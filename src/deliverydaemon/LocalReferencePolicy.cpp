#include "deliverydaemon/LocalReferencePolicy.h"

#include "deliverydaemon/ComposerHtmlReferences.h"
#include "mime/PictureContent.h"
#include "utility/files/ReadWithoutLinks.h"

#include <algorithm>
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

LocalReferenceDecision Decision(LocalReferenceVerdict verdict, const fs::path& resolved,
                                std::string mimeType = {}, std::string content = {})
{
    return {verdict, resolved, std::move(mimeType), std::move(content)};
}

// The verdict of a read that gave no bytes. A link met on the way means the path changed since
// its place was judged: the file is taken only from where it was judged.
LocalReferenceVerdict VerdictOfFailedRead(LinkFreeRead::Outcome outcome,
                                          LocalReferenceVerdict notAFile)
{
    switch (outcome) {
    case LinkFreeRead::Outcome::Link:
        return LocalReferenceVerdict::OutsidePageFolder;
    case LinkFreeRead::Outcome::NotAFile:
        return notAFile;
    default:
        return LocalReferenceVerdict::Unreadable;
    }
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
    if (kind == LocalReferenceKind::Picture)
        return JudgePicture(resolved);
    if (!IsStyleSheetFile(file))
        return Decision(LocalReferenceVerdict::NotAStyleSheet, resolved);
    return JudgeStyleSheet(resolved);
}

LocalReferenceDecision LocalReferencePolicy::JudgePictureFile(const fs::path& file)
{
    const fs::path resolved = ResolvedPath(file);
    if (resolved.empty())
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
    LinkFreeRead read = ReadWithoutLinks(resolved);
    if (read.outcome != LinkFreeRead::Outcome::Read)
        return Decision(VerdictOfFailedRead(read.outcome, LocalReferenceVerdict::NotAnImage),
                        resolved);
    const std::string_view head = std::string_view(read.bytes).substr(0, kPictureSniffSize);
    std::optional<std::string> type = PictureMimeTypeOfContent(head, read.bytes.size() > head.size());
    if (!type)
        return Decision(LocalReferenceVerdict::NotAnImage, resolved);
    return Decision(LocalReferenceVerdict::Embed, resolved, std::move(*type),
                    std::move(read.bytes));
}

// A style sheet in an allowed place is taken in whatever encoding it was written: only binary
// content (a NUL byte) and size are refused.
LocalReferenceDecision LocalReferencePolicy::JudgeStyleSheet(const fs::path& resolved)
{
    LinkFreeRead read = ReadWithoutLinks(resolved, kMaxStyleSheetSize + 1);
    if (read.outcome != LinkFreeRead::Outcome::Read)
        return Decision(VerdictOfFailedRead(read.outcome, LocalReferenceVerdict::NotText),
                        resolved);
    if (read.bytes.size() > kMaxStyleSheetSize || read.bytes.find('\0') != std::string::npos)
        return Decision(LocalReferenceVerdict::NotText, resolved);
    return Decision(LocalReferenceVerdict::Embed, resolved, "text/css", std::move(read.bytes));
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
