/*
 * Turns the raw header of a message into lines and then into fields, and copies a body from one
 * stored message file to another. The file functions turn exceptions into a false result and a
 * last error message. The joiner is a small state machine: Feed takes lines in order and stores a
 * field when the next one begins, so Finish must follow or the last field is lost.
 */
#include "mime/HeaderLines.h"
#include "mime/MimeHeader.h"

#include "utility/files/FileException.h"
#include "utility/files/FileOpenMode.h"
#include "utility/runtime/LastError.h"
#include "utility/files/MessageFileLines.h"
#include "utility/files/RetryFile.h"
#include "utility/text/TrimText.h"

#include <exception>

// The views point into the caller's text, which must outlive them. "A: 1\nB: 2\n\nbody" gives "A:
// 1" and "B: 2".
std::vector<std::string_view> SplitHeaderLines(std::string_view text)
{
    std::size_t end = text.find("\n\n");
    std::string_view header = end == std::string_view::npos ? text : text.substr(0, end);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t lineEnd = header.find('\n', start);
        if (lineEnd == std::string_view::npos)
            lineEnd = header.size();
        if (lineEnd > start)
            lines.push_back(header.substr(start, lineEnd - start));
        start = lineEnd + 1;
    }
    return lines;
}

bool ReadHeaderLines(const std::filesystem::path& path, std::vector<std::string>& lines)
{
    lines.clear();
    try {
        CRetryStdioFile file;
        FileException error(FileException::Cause::none, -1, path);
        if (!file.Open(path, FileMode::modeRead | FileMode::shareDenyWrite, &error)) {
            SetLastErrorMessageFromException(&error);
            return false;
        }
        std::string line;
        std::size_t bytes = 0;
        while (file.ReadString(line) && !line.empty()) {
            // The added 1 counts the line end, so a line of 10 characters uses 11 bytes of the
            // limit.
            bytes += line.size() + 1;
            if (bytes > kMaxHeaderBytes) {
                lines.clear();
                SetLastErrorMessage("The header of the message is longer in bytes than %zu; it "
                                    "is not read.",
                                    kMaxHeaderBytes);
                return false;
            }
            lines.push_back(line);
        }
        return true;
    } catch (const std::exception& error) {
        lines.clear();
        SetLastErrorMessageFromException(&error);
        return false;
    }
}

bool AppendMessageBody(const std::filesystem::path& source, const std::filesystem::path& target)
{
    try {
        CRetryStdioFile input(source, FileMode::modeRead | FileMode::shareDenyWrite);
        CRetryStdioFile output(target, FileMode::modeWrite | FileMode::modeNoTruncate);
        SkipHeaderLines(input);
        output.SeekToEnd();
        output.WriteString("\n");
        CopyRemainingLines(input, output);
        output.Flush();
        output.Close();
        input.Close();
        return true;
    } catch (const std::exception& error) {
        SetLastErrorMessageFromException(&error);
        return false;
    }
}

void HeaderLineJoiner::Feed(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::size_t indent = 0;
    while (indent < line.size() && IsBlankOrTab(line[indent]))
        ++indent;
    if (indent == line.size())
        return;
    // Blank lines have returned above, so they do not use up the chance to recognise an envelope
    // line.
    bool first = !started_;
    started_ = true;
    if (indent > 0) {
        if (!active_ || name_.empty())
            return;
        // The continuation "\t  b" after the value "a" gives "a\n\tb".
        value_ += '\n';
        value_ += line.front();
        value_ += line.substr(indent);
        return;
    }
    // This also clears active_, so when the new line turns out to be no field, its continuations
    // find nothing to join.
    Finish();
    if (first && line.substr(0, 5) == "From ")
        return; // the envelope line of an mbox file
    std::string name;
    std::string value;
    if (!SplitHeaderLine(line, &name, &value))
        return; // no field and no continuation: the line is left out, and so are its own
    name_ = std::move(name);
    value_ = std::move(value);
    active_ = true;
}

void HeaderLineJoiner::Finish()
{
    if (!active_)
        return;
    // Encoding waits until the value is complete, since continuations may still extend it. With
    // active_ cleared below, a second call adds nothing.
    std::string value = EncodeParsedFieldValue(name_, value_);
    fields_.push_back({std::move(name_), std::move(value)});
    active_ = false;
}
