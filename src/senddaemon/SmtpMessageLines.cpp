#include "senddaemon/SmtpMessageLines.h"

#include <algorithm>
#include <string_view>

namespace SendDaemon {

namespace {

constexpr std::size_t readSize = 65536;

} // namespace

SmtpMessageLines::~SmtpMessageLines()
{
    if (file_)
        std::fclose(file_);
}

bool SmtpMessageLines::Open(const std::filesystem::path& file)
{
    file_ = std::fopen(file.c_str(), "rb");
    return file_ != nullptr;
}

void SmtpMessageLines::OpenText(std::string_view text)
{
    text_ = text;
    position_ = 0;
}

std::string_view SmtpMessageLines::Rest(std::size_t wanted)
{
    if (!file_)
        return text_.substr(std::min(position_, text_.size()));
    Fill(wanted);
    return std::string_view(buffer_).substr(position_);
}

void SmtpMessageLines::Fill(std::size_t wanted)
{
    if (buffer_.size() - position_ >= wanted || ended_ || !file_)
        return;
    buffer_.erase(0, position_);
    position_ = 0;
    while (buffer_.size() < wanted && !ended_) {
        std::size_t kept = buffer_.size();
        buffer_.resize(kept + readSize);
        std::size_t count = std::fread(buffer_.data() + kept, 1, readSize, file_);
        buffer_.resize(kept + count);
        if (count < readSize) {
            ended_ = true;
            failed_ = std::ferror(file_) != 0;
        }
    }
}

bool SmtpMessageLines::AppendNext(std::string& wire)
{
    // Room for the longest line with its CR LF, so a line end is always seen when there is one.
    std::string_view rest = Rest(longestLine + 2);
    if (failed_)
        return false;
    if (rest.empty())
        return false;
    std::string_view window = rest.substr(0, longestLine + 2);
    std::size_t lineFeed = window.find('\n');
    std::size_t length = 0;   // bytes of the line without its end
    std::size_t consumed = 0; // bytes taken from the file, line end included
    if (lineFeed != std::string_view::npos) {
        length = lineFeed > 0 && window[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed;
        consumed = lineFeed + 1;
    }
    if (lineFeed == std::string_view::npos || length > longestLine) {
        // No line end near: the next piece of a long line, or the last line without an end.
        length = std::min(rest.size(), longestLine);
        consumed = length;
    }
    if (rest.front() == '.')
        wire += '.';
    wire.append(rest.substr(0, length));
    wire += "\r\n";
    position_ += consumed;
    return true;
}

} // namespace SendDaemon
