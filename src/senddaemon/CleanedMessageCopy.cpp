#include "senddaemon/CleanedMessageCopy.h"

#include "senddaemon/MessageText.h"

#include "mime/MimeHeader.h"
#include "utility/files/FileOperations.h"
#include "utility/files/PosixFile.h"
#include "utility/runtime/LastError.h"

#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace SendDaemon {

namespace {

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

// The cleaned header as it goes on the wire.
std::string CleanedWireHeader(std::string_view headerText, std::span<const std::string_view> keptNames,
                              std::span<const std::pair<std::string_view, std::string>> added)
{
    CMimeHeader original;
    // Only the text before the body is handed over, so the parser sees no body.
    original.Parse(headerText);
    return HeaderWireText(CleanedHeader(original, keptNames, added));
}

} // namespace

fs::path CleanedCopyPath(const fs::path& message)
{
    fs::path copy = message;
    copy += ".clean";
    return copy;
}

bool MakeCleanedText(std::string_view message, std::string& cleaned, std::span<const std::string_view> keptNames,
                     std::span<const std::pair<std::string_view, std::string>> added)
{
    try {
        std::size_t bodyStart = FindMessageBodyStart(message);
        if (bodyStart == std::string_view::npos)
            bodyStart = message.size();
        cleaned = CleanedWireHeader(message.substr(0, bodyStart), keptNames, added);
        cleaned.append(message.substr(bodyStart));
        return true;
    } catch (const std::exception& error) {
        SetLastErrorMessageFromException(&error);
        return false;
    }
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
        std::uint64_t bodyStart = ReadMessageHeaderBlock(input, headerText);
        std::string wireHeader = CleanedWireHeader(headerText, keptNames, added);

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
