#include "senddaemon/CleanedMessageCopy.h"

#include "mime/MimeHeader.h"
#include "utility/files/FileOperations.h"
#include "utility/files/PosixFile.h"
#include "utility/runtime/LastError.h"

#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

// Where the body begins in the text read so far: after the first line that is empty but for its
// line end. npos while no such line has been read.
std::size_t FindBodyStart(std::string_view text)
{
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            return std::string_view::npos;
        std::size_t length = lineEnd - lineStart;
        if (length == 0 || (length == 1 && text[lineStart] == '\r'))
            return lineEnd + 1;
        lineStart = lineEnd + 1;
    }
    return std::string_view::npos;
}

// Reads the source from its start until its header has ended: the header text (with the empty
// line) and the offset of the body (the file's length when it has no empty line).
std::uint64_t ReadHeaderBlock(PosixFile& source, std::string& header)
{
    std::string text;
    std::vector<char> block(kReadBlock);
    std::size_t scanFrom = 0; // the first line not yet known to hold something
    for (;;) {
        std::size_t got = source.Read(block.data(), block.size());
        if (got == 0)
            break;
        text.append(block.data(), got);
        std::size_t found = FindBodyStart(std::string_view(text).substr(scanFrom));
        if (found != std::string_view::npos) {
            header = text.substr(0, scanFrom + found);
            return scanFrom + found;
        }
        std::size_t lastLineEnd = text.rfind('\n');
        scanFrom = lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1;
    }
    header = std::move(text);
    return header.size();
}

CMimeHeader CleanedHeader(const CMimeHeader& original, std::span<const std::string_view> keptNames,
                          std::span<const std::pair<std::string_view, std::string>> added)
{
    CMimeHeader cleaned;
    for (std::string_view name : keptNames) {
        if (cleaned.HasField(name))
            continue; // a name listed twice
        for (auto field = original.Find(name); field != original.end(); field = original.FindNext(name, field)) {
            if (!field->value.empty()) {
                cleaned.AppendStoredField(*field);
                break;
            }
        }
    }
    for (const auto& [name, value] : added) {
        // Made safe on the way in: a value from the settings can never start a header line.
        if (!value.empty() && !cleaned.SetValue(name, value))
            throw std::runtime_error(GetLastErrorMessage());
    }
    return cleaned;
}

// "name: value" CR LF per field, then the empty line; folds in stored values become CR LF too.
std::string HeaderWireText(const CMimeHeader& header)
{
    std::string text;
    for (const HeaderField& field : header) {
        text += field.name;
        text += ": ";
        for (char c : field.value) {
            if (c == '\n')
                text += '\r';
            text += c;
        }
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}

} // namespace

fs::path CleanedCopyPath(const fs::path& message)
{
    fs::path copy = message;
    copy += ".clean";
    return copy;
}

// A kill -9 while the copy is written leaves a partial ".clean" file beside the message, which no
// walker of message files ("*.eml") takes for a message; the next attempt replaces it, and it goes
// with its batch folder when interrupted messages are queued again at the next start.
bool WriteCleanedCopy(const fs::path& message, const fs::path& copy, std::span<const std::string_view> keptNames,
                      std::span<const std::pair<std::string_view, std::string>> added)
{
    try {
        PosixFile input(message, FileMode::modeRead | FileMode::shareDenyWrite);
        std::string headerText;
        std::uint64_t bodyStart = ReadHeaderBlock(input, headerText);
        CMimeHeader original;
        // Only the text before the body is handed over, so the parser sees no body.
        original.Parse(headerText);
        std::string wireHeader = HeaderWireText(CleanedHeader(original, keptNames, added));

        // A new file rather than a truncated one: ext4 writes a file out at once when it is closed
        // after being truncated to nothing, which would cost a disk write for every message.
        std::error_code stale;
        fs::remove(copy, stale);
        if (stale)
            throw FileException::FromErrno(stale.value(), copy);
        PosixFile output(copy, FileMode::modeWrite | FileMode::modeCreate | FileMode::modeNoTruncate |
                                   FileMode::shareExclusive | FileMode::createPrivate);
        output.Write(wireHeader.data(), wireHeader.size());
        input.Seek(static_cast<std::int64_t>(bodyStart), PosixFile::begin);
        if (Copy(input, output)) {
            output.Close();
            return true;
        }
    } catch (const std::exception& error) {
        SetLastErrorMessageFromException(&error);
    }
    std::string reason = GetLastErrorMessage();
    DeleteFileWithRetry(copy);
    SetLastErrorText(reason);
    return false;
}

} // namespace SendDaemon
