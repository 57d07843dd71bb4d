// LocalReferencePolicy: which local files an HTML body may take into a message. A page can name
// any path of the disk ("/home/me/.ssh/id_rsa", "../../secret", a link leading out); a message
// must not carry such a file away unasked. A file is taken only when
//  - it lies in the page's folder or below once links, "." and ".." are resolved, or the person
//    picked it themselves (Insert Picture), and
//  - it is what the reference says: a picture reference names an image by its content, a style
//    sheet reference a ".css" file of text (no NUL byte, in any encoding: the place is the
//    safety) and bounded size.
// Every other reference stays in the body as written, and the verdict says why. The file is read
// once, where its place was judged, without following a link that appeared since (a file swapped
// for a link between the check and the read is refused), and the decision carries the bytes
// judged: the message takes those, never a second read of the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

enum class LocalReferenceKind { Picture, StyleSheet };

enum class LocalReferenceVerdict {
    Embed,
    OutsidePageFolder, // neither below the page's folder nor a picked file
    NotAnImage,        // a picture reference to a file whose content is no image
    NotAStyleSheet,    // a style sheet reference to a file not named ".css"
    NotText,           // a style sheet that holds a NUL byte or is too large
    Unreadable,        // allowed where it is, but missing or unreadable
};

struct LocalReferenceDecision {
    LocalReferenceVerdict verdict = LocalReferenceVerdict::Unreadable;
    // The file with links resolved: the one that was read.
    std::filesystem::path resolved;
    // For Embed: the part's MIME type, from the content for pictures.
    std::string mimeType;
    // For Embed: the file's bytes as they were judged, what the message carries.
    std::string content;
};

class LocalReferencePolicy {
public:
    // Larger style sheets are refused: a page's style is a few kilobytes.
    static constexpr std::uintmax_t kMaxStyleSheetSize = 1024 * 1024;

    explicit LocalReferencePolicy(const std::filesystem::path& pageFolder,
                                  const std::vector<std::filesystem::path>& pickedFiles = {});

    // `file` is absolute or relative to the process's current folder (callers resolve page
    // references against the page's folder first).
    LocalReferenceDecision Judge(const std::filesystem::path& file, LocalReferenceKind kind) const;
    // The content check alone, for a file the person picked: wherever it lies, is it an image?
    static LocalReferenceDecision JudgePictureFile(const std::filesystem::path& file);

private:
    bool IsAllowedPlace(const std::filesystem::path& resolved) const;
    static LocalReferenceDecision JudgePicture(const std::filesystem::path& resolved);
    static LocalReferenceDecision JudgeStyleSheet(const std::filesystem::path& resolved);

    std::filesystem::path pageFolder_; // resolved; empty when it cannot be
    std::vector<std::filesystem::path> pickedFiles_; // resolved
};

// The verdict as a sentence for the person, naming the file; `folderName` says which folder
// OutsidePageFolder means ("the page's folder").
std::string DescribeRefusal(LocalReferenceVerdict verdict, const std::filesystem::path& file,
                            LocalReferenceKind kind, const std::string& folderName);
