#include "mime/HeaderLines.h"
#include "mime/WhiteSpace.h"

#include "utility/files/FileException.h"
#include "utility/files/FileOpenMode.h"
#include "utility/runtime/LastError.h"
#include "utility/files/MessageFileLines.h"
#include "utility/files/RetryFile.h"

#include <exception>

namespace {

bool IsFieldName(std::string_view name)
{
    for (char c : name) {
        if (IsBlankOrTab(c))
            return false;
    }
    return true;
}

} // namespace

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
        while (file.ReadString(line) && !line.empty())
            lines.push_back(line);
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
    if (!IsBlankOrTab(line.front())) {
        std::string name;
        std::string value;
        if (SplitHeaderLine(line, &name, &value) && IsFieldName(name)) {
            Finish();
            name_ = std::move(name);
            value_ = std::move(value);
            active_ = true;
            return;
        }
    }
    if (!active_ || name_.empty())
        return;
    value_ += '\n';
    if (IsBlankOrTab(line.front())) {
        value_ += line.front();
        value_ += line.substr(indent);
    } else {
        value_ += ' ';
        value_ += line;
    }
}

void HeaderLineJoiner::Finish()
{
    if (!active_)
        return;
    std::string value = EncodeParsedFieldValue(name_, value_);
    fields_.push_back({std::move(name_), std::move(value)});
    active_ = false;
}
